// Tells whether the HyperDeck's infodriver is run by its driver: a driver in
// control never echoes the word written to slot 4096; an internal
// infodriver does.
#include "automatic/deckcue.h"

void Deckcue::watchdogTick() {
    if (!pingAnswered && driverFailureReported) {
        log.logWrite("HyperDeck Infodriver is external, HyperDeck driver controlling Infodriver. Status OK");
        driverFailureReported = false;
        reportStatus(0, "Infodriver issue cleared");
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
        logAndReport(6, "Hdk Infodriver INTERNAL. Hyperdeck driver fail?");
        driverFailureReported = true;
    }
}
