// Tells whether the HyperDeck's infodriver is run by its driver: a driver in
// control never echoes the word written to slot 4096; an internal
// infodriver does.
#include "automatic/deckcue.h"
#include "automatic/status_codes.h"

void Deckcue::startWatchdog() {
    // Started again by every new instance; never stopped.
    timerStart(watchdogTimer, watchdogPeriodMs);
}

void Deckcue::watchdogTick() {
    if (!pingAnswered && failures.driver()) {
        log.logWrite("HyperDeck Infodriver is external, HyperDeck driver controlling Infodriver. Status OK");
        failures.clearDriver();
        // Status 0 only when nothing else still stands: a deck still
        // disconnected, or a recording that did not start, is what the
        // outputs must show.
        showStanding("Infodriver issue cleared");
        // What was written while the infodriver was internal reached no
        // deck, and what it showed was not the deck's: as after a link loss.
        onLinkBack();
    }
    const char* word = pingToggle ? "ping" : "pong";
    pingAnswered = false;
    infoWrite(hyperdeckDevice, word, watchdogSlot, false);
    pingToggle = !pingToggle;
}

void Deckcue::checkWatchdogAnswer(const velk_string& value) {
    pingAnswered = true;
    if (failures.driver()) return;
    const char* lastWritten = pingToggle ? "pong" : "ping";
    if (value == lastWritten) {
        failures.raiseDriver();
        reportInfodriverFailure();
    }
}

void Deckcue::reportInfodriverFailure() {
    logAndReport(statusInfodriverInternal, "Hdk Infodriver INTERNAL. Hyperdeck driver fail?");
}
