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
    if (!pingAnswered && driverFailureReported) {
        log.logWrite("HyperDeck Infodriver is external, HyperDeck driver controlling Infodriver. Status OK");
        driverFailureReported = false;
        // Status 0 only when nothing else still stands: a deck still
        // disconnected is what the outputs must show.
        if (commsFailureReported) {
            reportCommsFailure();
        } else {
            reportStatus(statusOk, "Infodriver issue cleared");
        }
    }
    const char* word = pingToggle ? "ping" : "pong";
    pingAnswered = false;
    infoWrite(hyperdeckDevice, word, watchdogSlot, false);
    pingToggle = !pingToggle;
}

void Deckcue::checkWatchdogAnswer(const velk_string& value) {
    pingAnswered = true;
    if (driverFailureReported) return;
    const char* lastWritten = pingToggle ? "pong" : "ping";
    if (value == lastWritten) {
        reportInfodriverFailure();
        driverFailureReported = true;
    }
}

void Deckcue::reportInfodriverFailure() {
    logAndReport(statusInfodriverInternal, "Hdk Infodriver INTERNAL. Hyperdeck driver fail?");
}
