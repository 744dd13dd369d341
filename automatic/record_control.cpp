// Turns the studio's rehearse/transmit status into record and stop commands
// and follows the recorder's transport state until a recording is confirmed.
#include <cstddef>
#include <cstdio>
#include <string>
#include <ctime>

#include "automatic/deckcue.h"
#include "automatic/log_text.h"
#include "automatic/state_names.h"
#include "automatic/status_codes.h"
#include "deckcue/hyperdeck_slot_map.h"
#include "platform/os_calls.h"

namespace {

char* twoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

// "St_Stat_01" to "St_Stat_04" for status 0 to 3, the only ones shown; put
// together in place, as every studio change writes two of them.
velk_string studioIndicator(int status) {
    char text[] = "St_Stat_00";
    twoDigits(text + 8, status + 1);
    return velk_string(text);
}

// "yyyy-MM-ddThh-mm-ss", as "%04d-%02d-%02dT%02d-%02d-%02d" writes it. Any
// clock reading gives fields of those widths; one that does not (a year
// past 9999) goes through snprintf, so the text is the same either way.
void writeClipStamp(const std::tm& now, char (&stamp)[64]) {
    const int year = now.tm_year + 1900;
    const int fields[5] = {now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec};
    bool fits = year >= 0 && year <= 9999;
    for (const int field : fields) fits = fits && field >= 0 && field <= 99;
    if (!fits) {
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02d", year, fields[0], fields[1], fields[2],
                      fields[3], fields[4]);
        return;
    }
    char* at = twoDigits(stamp, year / 100);
    at = twoDigits(at, year % 100);
    const char separators[5] = {'-', '-', 'T', '-', '-'};
    for (int i = 0; i < 5; ++i) {
        *at++ = separators[i];
        at = twoDigits(at, fields[i]);
    }
    *at = '\0';
}

}  // namespace

bool Deckcue::onAir() const { return studioOnAir(studioStatus); }

bool Deckcue::isOurClipName(const velk_string& name) const {
    // The stem, then "yyyy-MM-ddThh-mm-ss" (digits where the shape has
    // zeros); a five-digit year is left out, as no deck lives that long.
    const char shape[] = "0000-00-00T00-00-00";
    const std::size_t stamp = sizeof shape - 1;
    const std::string text = name.toStdString();
    const std::string stem = stemName.toStdString();
    if (text.size() != stem.size() + stamp || text.compare(0, stem.size(), stem) != 0) return false;
    for (std::size_t i = 0; i < stamp; ++i) {
        const char c = text[stem.size() + i];
        const bool ok = shape[i] == '0' ? (c >= '0' && c <= '9') : c == shape[i];
        if (!ok) return false;
    }
    return true;
}

bool Deckcue::linkUp() const { return !connectionHeard || commsState == connectionConnected; }

RecorderView Deckcue::recorderView() const {
    RecorderView view;
    view.transport = transportState;
    view.reported = reportedTransport;
    view.linkUp = linkUp();
    view.ourClip = isOurClipName(recorderClip);
    return view;
}

void Deckcue::onStudioStatus(const velk_string& value) {
    const int status = value.toInt();
    if (status < studioOff || status > studioTransmitNewClip) return;
    studioStatus = status;
    if (status == previousStudioStatus && !studioReplaced) return;
    const int previous = previousStudioStatus;
    // The first value of a studio that replaced another (a new instance) is
    // no transition from the old studio's value: it is acted on as it
    // stands, on air at 3 as well.
    const bool replaced = studioReplaced;
    const int from = replaced ? studioNone : previous;
    studioReplaced = false;

    // A new studio on air on the recorder already in use carries on the
    // transmission's request as it is.
    const bool fresh = !(replaced && request.openForTransmission());
    if (status == studioTransmit) requestRecording(fresh);
    // 3 from 2 is a new clip (below); from anywhere else, the very first
    // value included, it is on air like 2, with processing or not.
    if (status == studioTransmitNewClip && from != studioTransmit) requestRecording(fresh);

    // Off air through 0 leaves the transmission's request and recording as
    // they were; a rehearsal after that ends them as one straight from air
    // does, or the transmission's recording would run through it. So does
    // a new studio in rehearse on the recorder the transmission used.
    const bool endsTransmission =
        studioOnAir(from) || ((from == studioOff || replaced) && request.openForTransmission());
    if (endsTransmission && status == studioRehearse) {
        apply(request.endTransmission(recorderView()));
        // The transmission's failure no longer stands.
        failures.clearRecord();
    } else if (status == studioRehearse) {
        apply(request.onRehearse(recorderView()));
    }
    if (from == studioTransmit && status == studioTransmitNewClip) {
        if (reportedTransport == transportRecord) stopRecordingAndLog();
        request.scheduleRestart(recorderView());
    }

    if (previous >= studioOff) textPut("statesheet", "TQ_Studio_OFF", panelId, studioIndicator(previous));
    textPut("statesheet", "alarm_ok", panelId, studioIndicator(status));
    previousStudioStatus = status;
}

void Deckcue::requestRecording(bool fresh) {
    if (fresh && transportState != transportRecord) {
        if (!mediaAvailable) {
            raiseRecordFailure(statusNoRecordMedia, "Recording requested but no record media available");
        } else if (disk1Remaining + static_cast<long long>(disk2Remaining) <= lowRecordTimeSeconds) {
            // A warning does not hide a failure that stands: it is logged only.
            const velk_string warning("WARNING - less than 12 minutes record time available");
            if (failures.first() == StandingFailures::Kind::none) {
                logAndReport(statusLowRecordTime, warning);
            } else {
                log.logWrite(warning);
            }
        }
    }
    apply(request.want(recorderView(), fresh));
}

void Deckcue::apply(const RecordRequest::Decision& decision) {
    if (decision.stopWatchedRecording) stopRecordingAndLog();
    if (decision.sendStop) stopRecording();
    if (decision.sendRecord) startRecording();
    if (decision.confirm) {
        failures.clearRecord();
        showStanding("Recording");
    }
    if (decision.retryInPreview) {
        log.logWrite("Start recording of " + clipName);
        showVideoInputAlarm(!inputVideoDetected());
    }
    if (decision.showVideoAlarm) showVideoInputAlarm(!inputVideoDetected());
    if (decision.transportSilent) raiseRecordFailure(statusTransportSilent, "Hyperdeck transport not responding to commands");
    if (decision.unexpectedStop) raiseRecordFailure(statusStoppedOnAir, "Recording stopped unexpectedly while on air");
    if (decision.gaveUp) {
        switch (decision.giveUpReason) {
        case RecordRequest::GiveUpReason::videoPresent:
            raiseRecordFailure(statusRecordFailed, "Unable to start recording. Reason unknown. Input video detected");
            break;
        case RecordRequest::GiveUpReason::noInputVideo:
            raiseRecordFailure(statusNoInputVideo, "Unable to start recording. No input video detected");
            break;
        case RecordRequest::GiveUpReason::deckBusy:
            // Whether there is input video cannot be told while the deck
            // plays or winds: the reason given is what it does.
            raiseRecordFailure(statusRecordFailed, "Unable to start recording. Reason unknown. Recorder is in " +
                                                       transportStateNames[static_cast<std::size_t>(transportState)]);
            break;
        }
    }
    if (decision.stopGaveUp) log.logWrite("Unable to stop recording; still trying");
    // A stop on air is followed by a new request, after its report.
    if (decision.requestAgain) requestRecording();
}

void Deckcue::startRecording() {
    buildClipName();
    infoWrite(hyperdeckDevice, clipName, hyperdeckSlot(hyperdeck_slot_map::recordSlot), false);
}

void Deckcue::stopRecording() { infoWrite(hyperdeckDevice, hyperdeck_slot_map::stopCommand, hyperdeckSlot(hyperdeck_slot_map::transportSlot), true); }

void Deckcue::buildClipName() {
    std::tm now{};
    platform::localCalendarTime(&now);
    char stamp[64];
    writeClipStamp(now, stamp);
    // Assigned and appended in place: clipName keeps its buffer from the
    // last name, where stemName + stamp would build a new one every time.
    clipName = stemName;
    clipName += stamp;
}

void Deckcue::leaveRecorderAndStudio(bool sameRecorder) {
    if (!sameRecorder) apply(request.endForNewRecorder(recorderView()));
    // The new studio's first value is acted on whatever the old one's was.
    if (instanceResolved) studioReplaced = true;
}

void Deckcue::stopRecordingAndLog() {
    stopRecording();
    log.logWrite("Recording stopped");
}

void Deckcue::reactToTransport() {
    apply(request.onTransport(recorderView(), processingEnabled, onAir(), studioStatus == studioRehearse));
}

void Deckcue::recordRetryTick() { apply(request.onRetryTick(recorderView(), onAir(), inputVideoDetected())); }

void Deckcue::transportTimeout() { apply(request.onTransportTimeout(recorderView())); }

void Deckcue::restartDelayTick() {
    if (request.onRestartTick()) requestRecording();
}

bool Deckcue::inputVideoDetected() const {
    return transportState == transportPreview && ((disk1State == mediaMounted && disk1Remaining != 0) ||
                                                  (disk2State == mediaMounted && disk2Remaining != 0));
}

void Deckcue::showVideoInputAlarm(bool alarm) {
    textPut("statesheet", alarm ? "alarm_alarm" : "alarm_ok", panelId, "HD_Vid_In");
}
