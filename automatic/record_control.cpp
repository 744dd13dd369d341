// Turns the studio's rehearse/transmit status into record and stop commands
// and follows the recorder's transport state until a recording is confirmed.
#include <cstdio>
#include <ctime>

#include "automatic/deckcue.h"
#include "automatic/state_names.h"
#include "platform/os_calls.h"

namespace {

const int stopCommandSlot = 3;
const int recordCommandSlot = 5;
const int retryLimit = 20;
// Remaining record time (disk 1 plus disk 2) at or below which we warn.
const int lowRecordTime = 750;

velk_string studioIndicator(int status) { return velk_string("St_Stat_%1").arg(status + 1, '0', 2, 10); }

}  // namespace

void Deckcue::onStudioStatus(const velk_string& value) {
    const int status = value.toInt();
    if (status < 0 || status > 3) return;
    studioStatus = status;
    if (status == previousStudioStatus) return;
    const int previous = previousStudioStatus;

    if (status == 2) requestRecording();
    if (status == 3 && (previous == 0 || previous == 1) && processingEnabled) requestRecording();

    if ((previous == 2 || previous == 3) && status == 1 && reportedTransport == transportRecord) {
        stopRecording();
        log.logWrite("Recording stopped");
    }
    if (previous == 2 && status == 3) {
        if (reportedTransport == transportRecord) {
            stopRecording();
            log.logWrite("Recording stopped");
        }
        timerStart(restartDelayTimer, 2000);
    }

    if (previous >= 0) textPut("statesheet", "TQ_Studio_OFF", panelId, studioIndicator(previous));
    textPut("statesheet", "alarm_ok", panelId, studioIndicator(status));
    previousStudioStatus = status;
}

void Deckcue::requestRecording() {
    if (transportState == transportRecord) return;
    if (!mediaAvailable) {
        logAndReport(3, "Recording requested but no record media available");
    } else if (disk1Remaining + static_cast<long long>(disk2Remaining) <= lowRecordTime) {
        logAndReport(7, "WARNING - less than 12 minutes record time available");
    }
    timerStart(transportResponseTimer, 3000);
    awaitingTransport = true;
    recordRequested = true;
    switch (transportState) {
    case transportPreview:
        recordTries = 0;
        timerStart(recordRetryTimer, 500);
        startRecording();
        break;
    case transportStopped:
        startRecording();
        break;
    default:
        // The recorder is started when it then reports "stopped".
        stopRecording();
        break;
    }
}

void Deckcue::startRecording() {
    buildClipName();
    infoWrite(hyperdeckDevice, clipName, hyperdeckSlot(recordCommandSlot), false);
}

void Deckcue::stopRecording() { infoWrite(hyperdeckDevice, "stop", hyperdeckSlot(stopCommandSlot), true); }

void Deckcue::buildClipName() {
    std::tm now{};
    platform::localCalendarTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    // Assigned and appended in place: clipName keeps its buffer from the
    // last name, where stemName + stamp would build a new one every time.
    clipName = stemName;
    clipName += velk_string(stamp);
}

void Deckcue::reactToTransport(int state) {
    switch (state) {
    case transportPreview:
        timerStart(recordRetryTimer, 500);
        log.logWrite("Start recording of " + clipName);
        showVideoInputAlarm(!inputVideoDetected());
        break;
    case transportRecord:
        timerStop(recordRetryTimer);
        recordRequested = false;
        reportStatus(0, "Recording");
        break;
    case transportStopped:
        startRecording();
        break;
    default:
        break;
    }
}

void Deckcue::recordRetryTick() {
    startRecording();
    recordTries += 1;
    showVideoInputAlarm(!inputVideoDetected());
    if (recordTries > retryLimit) {
        timerStop(recordRetryTimer);
        recordRequested = false;
        if (inputVideoDetected()) {
            logAndReport(4, "Unable to start recording. Reason unknown. Input video detected");
        } else {
            logAndReport(2, "Unable to start recording. No input video detected");
        }
    }
}

void Deckcue::transportTimeout() {
    timerStop(transportResponseTimer);
    logAndReport(5, "Hyperdeck transport not responding to commands");
}

void Deckcue::restartDelayTick() {
    requestRecording();
    timerStop(restartDelayTimer);
}

bool Deckcue::inputVideoDetected() const {
    return transportState == transportPreview && ((disk1State == mediaMounted && disk1Remaining != 0) ||
                                                  (disk2State == mediaMounted && disk2Remaining != 0));
}

void Deckcue::showVideoInputAlarm(bool alarm) {
    textPut("statesheet", alarm ? "alarm_alarm" : "alarm_ok", panelId, "HD_Vid_In");
}
