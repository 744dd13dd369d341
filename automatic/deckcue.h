// The record-off-transmission automatic: follows one studio's rehearse/
// transmit status and makes one HyperDeck record while the studio needs it.
#ifndef DECKCUE_AUTOMATIC_DECKCUE_H
#define DECKCUE_AUTOMATIC_DECKCUE_H

#include <cstdint>

#include "framework/script_helper.h"
#include "platform/strings.h"
#include "support/log_file.h"
#include "automatic/record_request.h"
#include "automatic/timers.h"
#include "deckcue/hyperdeck_slot_map.h"

class Deckcue : public velk_script_helper {
public:
    // The panel identifier of the status panel, which every panel write addresses.
    static constexpr const char* panelId = "1";
    // The HyperDeck's watchdog slot: absolute, it does not move with the offset.
    static constexpr int watchdogSlot = hyperdeck_slot_map::watchdogSlot;

    Deckcue(velk_host* host, const char* text);
    ~Deckcue() override;

    void onButton(ButtonNotice* notice) override;
    int onRevertive(RevertiveNotice* notice) override;
    velk_string onParentMessage(ParentMessage* message) override;
    void onTimer(int32_t timerId) override;

private:
    // Construction and start-up.
    void initialiseState();
    void readStemName();
    void startupTest();
    void evaluateMedia();

    // HyperDeck status tracking.
    void onHyperdeckRevertive(int slot, const velk_string& value);
    void onConnectionState(const velk_string& value);
    void onTransportState(const velk_string& value);
    void onActiveDisk(const velk_string& value);
    void onMediaState(int disk, const velk_string& value);

    // Record-on-transmit control.
    void onStudioStatus(const velk_string& value);
    void reactToTransport(int state);
    void requestRecording();
    void startRecording();
    void stopRecording();
    void buildClipName();
    bool inputVideoDetected() const;
    void showVideoInputAlarm(bool alarm);
    void recordRetryTick();
    void transportTimeout();
    void restartDelayTick();
    void stopRecordingAndLog();
    // Before another instance's devices are taken into use: ends the request
    // and stops the recording it watched on the old recorder.
    void leaveRecorderAndStudio();
    // A HyperDeck slot relative to its base offset. Resolution refuses an
    // offset that leaves no room for the slots up to offset + 50.
    int hyperdeckSlot(int slot) const { return hyperdeckOffset + slot; }

    // Status and error reporting.
    void reportStatus(int code, const velk_string& message);
    void logAndReport(int code, const velk_string& message);

    // Comms watchdog.
    void startWatchdog();
    void watchdogTick();
    void checkWatchdogAnswer(const velk_string& value);
    // The standing failures, logged and reported again where clearing
    // another one would otherwise report status 0.
    void reportCommsFailure();
    void reportInfodriverFailure();

    // Parent messages and instance resolution.
    void registerInstance();
    int resolveInstance(velk_string name);
    // Takes the devices of a resolution that succeeded in place of the
    // earlier ones. (The elaborated name declares the global struct.)
    void commitInstance(const struct CompositeResolution& found);
    void unregisterDevices();

    velk_string instanceName;
    velk_string stemName;
    velk_string clipName;
    int hyperdeckDevice;
    int hyperdeckOffset;
    bool hyperdeckRegistered;
    int studioDevice;
    int studioOffset;
    bool studioRegistered;
    int errorFlagDevice;
    int errorFlagOffset;
    int errorMessageDevice;
    int errorMessageOffset;
    int studioStatus;
    int previousStudioStatus;
    // The studio was replaced by a new instance and has sent no value yet.
    bool studioReplaced;
    // The last recognised transport state: it keeps its value across texts
    // the automatic does not know. Record requests look at this one.
    int transportState;
    int commsState;
    int previousCommsState;
    // The state of the very last transport revertive, 0 when its text was
    // not recognised. The stop on a studio change looks at this one: it
    // stops only what the recorder says, at that moment, is recording.
    int reportedTransport;
    int disk1State;
    int disk2State;
    int disk1Remaining;
    int disk2Remaining;
    LogFile log;
    // The record request with its try count, its timers and what it waits for.
    RecordRequest request;
    bool mediaAvailable;
    bool pingToggle;
    bool pingAnswered;
    bool driverFailureReported;
    // A comms failure is reported and not yet cleared, with the connection
    // text it was reported with: clearing another condition reports it again
    // rather than status 0.
    bool commsFailureReported;
    velk_string commsFailureText;
    bool instanceResolved;
    bool hyperdeckSeen;
    bool studioSeen;
    bool processingEnabled;
    // The start-up test has run: processing is decided once, and a tick the
    // host delivers after the timer was stopped must not decide it again.
    bool startupDecided;
};

#endif
