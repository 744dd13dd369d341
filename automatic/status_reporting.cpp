// Status codes to the error-flag slot and messages to the error-message slot;
// the panel's "logger" line gets the code and the last logged line, which is
// not always the message (status 0 "Recording" is not logged).
#include "automatic/deckcue.h"

void Deckcue::reportStatus(int code, const velk_string& message) {
    const velk_string codeText(code);
    infoWrite(errorFlagDevice, codeText, errorFlagOffset, false);
    infoWrite(errorMessageDevice, message, errorMessageOffset, false);
    // The panel shows the last logged line, whatever the message was. One
    // string, extended left to right; the line is read where the log keeps it.
    textPut("text", "Status " + codeText + " => " + log.lastLineRef(), panelId, "logger");
}

void Deckcue::logAndReport(int code, const velk_string& message) {
    log.logWrite(message);
    // Nothing in reportStatus logs, so the line it is handed stays as logged.
    reportStatus(code, log.lastLineRef());
}

void Deckcue::raiseRecordFailure(int code, const velk_string& message) {
    failures.raiseRecord(code, message);
    logAndReport(code, message);
}

void Deckcue::showStanding(const velk_string& okMessage) {
    switch (failures.first()) {
    case StandingFailures::Kind::comms:
        reportCommsFailure();
        break;
    case StandingFailures::Kind::driver:
        reportInfodriverFailure();
        break;
    case StandingFailures::Kind::record:
        logAndReport(failures.recordCode(), failures.recordMessage());
        break;
    case StandingFailures::Kind::none:
        reportStatus(0, okMessage);
        break;
    }
}
