// Status codes and messages to the error-flag and error-message slots and
// the panel's "logger" line.
#include "automatic/deckcue.h"

void Deckcue::reportStatus(int code, const velk_string& message) {
    const velk_string codeText(code);
    infoWrite(errorFlagDevice, codeText, errorFlagOffset, false);
    infoWrite(errorMessageDevice, message, errorMessageOffset, false);
    // One string, extended left to right; the line is read where the log keeps it.
    textPut("text", "Status " + codeText + " => " + log.lastLineRef(), "1", "logger");
}

void Deckcue::logAndReport(int code, const velk_string& message) {
    log.logWrite(message);
    // Nothing in reportStatus logs, so the line it is handed stays as logged.
    reportStatus(code, log.lastLineRef());
}
