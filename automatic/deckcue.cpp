// Construction, teardown, routing of notifications and the start-up test.
#include "automatic/deckcue.h"

#include "automatic/state_names.h"
#include "automatic/status_codes.h"
#include "deckcue/hyperdeck_slot_map.h"
#include "support/log_stamp.h"

Deckcue::Deckcue(velk_host* host, const char* text) : velk_script_helper(host, text), request(*this) {
    log.openLog("Deckcue");
    panelShow(panelId, "status.velk_ui", "");
    initialiseState();
    timerStart(startupTimer, startupPeriodMs);
}

Deckcue::~Deckcue() {
    // Nothing may unwind out of a destructor into the host.
    try {
        unregisterDevices();
        log.closeLog();
    } catch (...) {
    }
}

void Deckcue::initialiseState() {
    instanceName = "";
    hyperdeckDevice = 0;
    hyperdeckOffset = 0;
    hyperdeckRegistered = false;
    studioDevice = 0;
    studioOffset = 0;
    studioRegistered = false;
    errorFlagDevice = 0;
    errorFlagOffset = 0;
    errorMessageDevice = 0;
    errorMessageOffset = 0;

    readStemName();

    clipName = "";
    studioStatus = 0;
    previousStudioStatus = studioNone;
    studioReplaced = false;
    transportState = transportUnknown;
    commsState = connectionUnknown;
    previousCommsState = connectionUnknown;
    reportedTransport = transportUnknown;
    disk1State = mediaUnknown;
    disk2State = mediaUnknown;
    disk1Remaining = 0;
    disk2Remaining = 0;
    mediaAvailable = false;
    pingToggle = false;
    pingAnswered = false;
    failures = StandingFailures();
    connectionHeard = false;
    recorderKept = false;
    recorderClip = "";
    instanceResolved = false;
    hyperdeckSeen = false;
    studioSeen = false;
    processingEnabled = false;
    startupDecided = false;
}

void Deckcue::unregisterDevices() {
    if (hyperdeckRegistered) {
        infoUnregister(hyperdeckDevice);
        hyperdeckDevice = 0;
        hyperdeckOffset = 0;
        hyperdeckRegistered = false;
    }
    if (studioRegistered) {
        infoUnregister(studioDevice);
        studioDevice = 0;
        studioOffset = 0;
        studioRegistered = false;
    }
}

void Deckcue::onButton(ButtonNotice*) {}

int Deckcue::onRevertive(RevertiveNotice* notice) {
    const int device = notice->record->device;
    const int slot = notice->record->index;
    const velk_string value = notice->value();
    if (hyperdeckRegistered && device == hyperdeckDevice) {
        hyperdeckSeen = true;
        finishStartupLate();
        onHyperdeckRevertive(slot, value);
    }
    if (studioRegistered && device == studioDevice && slot == studioOffset) {
        studioSeen = true;
        finishStartupLate();
        onStudioStatus(value);
    }
    return 0;
}

void Deckcue::onTimer(int32_t timerId) {
    switch (timerId) {
    case startupTimer:
        startupTest();
        break;
    case recordRetryTimer:
        recordRetryTick();
        break;
    case transportResponseTimer:
        transportTimeout();
        break;
    case mediaCheckTimer:
        timerStop(mediaCheckTimer);
        evaluateMedia();
        break;
    case watchdogTimer:
        watchdogTick();
        break;
    case restartDelayTimer:
        restartDelayTick();
        break;
    default:
        timerStop(timerId);
        log.logWrite(velk_string("Deckcue: Unexpected timer triggered. Timer ID = %1").arg(timerId));
        break;
    }
}

void Deckcue::evaluateMedia() { mediaAvailable = disk1State == mediaMounted || disk2State == mediaMounted; }

void Deckcue::finishStartupLate() {
    if (!startupDecided || processingEnabled || !(instanceResolved && hyperdeckSeen && studioSeen)) return;
    completeStartup();
}

void Deckcue::completeStartup() {
    processingEnabled = true;
    // The log's own stamp, in front of the message on the panel.
    const velk_string stamp(LogStamp::now().c_str());
    textPut("text", stamp + "Startup initialisation complete.", panelId, "logger");
    actOnWhatStands();
}

void Deckcue::actOnWhatStands() {
    // A connection state absorbed before processing is shown now: a deck
    // that is not connected is asked again, and its answer reported as a
    // change, or the flag would say 0 over a failure that stands.
    if (connectionHeard && commsState != connectionConnected) {
        previousCommsState = connectionNotShown;
        const int connection = hyperdeckSlot(hyperdeck_slot_map::connectionSlot);
        infoPoll(hyperdeckDevice, connection, connection);
    }
    // On air with no request open, a recording is asked for now.
    if (onAir() && request.phase() == RecordRequest::Phase::idle) requestRecording();
}

void Deckcue::startupTest() {
    timerStop(startupTimer);
    if (startupDecided) return;
    startupDecided = true;
    evaluateMedia();
    if (instanceResolved && hyperdeckSeen && studioSeen) {
        completeStartup();
    } else {
        log.logWrite("Failed to enable processing after startup tests");
        textPut("text", "Startup initialisation failure", panelId, "logger");
    }
}
