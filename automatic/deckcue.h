// The record-off-transmission automatic: follows one studio's rehearse/
// transmit status and makes one HyperDeck record while the studio needs it.
#ifndef DECKCUE_AUTOMATIC_DECKCUE_H
#define DECKCUE_AUTOMATIC_DECKCUE_H

#include <cstdint>

#include "framework/script_helper.h"
#include "platform/strings.h"
#include "support/log_file.h"
#include "automatic/record_request.h"
#include "automatic/standing_failures.h"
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
    // A start-up test that failed only because the instance came late is
    // finished once the instance, the recorder and the studio have all
    // been heard: an automatic that never processes would leave a studio
    // on air unrecorded under status 0.
    void finishStartupLate();
    // Processing on, said on the panel, and what stands acted on.
    void completeStartup();
    // At the end of the start-up: what was absorbed before it, and a studio
    // already on air, are acted on as they stand.
    void actOnWhatStands();
    void evaluateMedia();

    // HyperDeck status tracking.
    void onHyperdeckRevertive(int slot, const velk_string& value);
    void onConnectionState(const velk_string& value);
    void onTransportState(const velk_string& value);
    void onActiveDisk(const velk_string& value);
    void onMediaState(int disk, const velk_string& value);

    // Record-on-transmit control.
    void onStudioStatus(const velk_string& value);
    void reactToTransport();
    // `fresh`: a new request, with its own retries and the media warnings;
    // otherwise the open one goes on.
    void requestRecording(bool fresh = true);
    // Carries out what the request decided, in the order of its fields.
    void apply(const RecordRequest::Decision& decision);
    // What the automatic knows of the recorder, as the request sees it.
    RecorderView recorderView() const;
    bool linkUp() const;
    // Named as the automatic names its clips: the stem and the time.
    bool isOurClipName(const velk_string& name) const;
    bool onAir() const;
    // The link came back: the deck is asked for its state as it now is, and
    // whatever went nowhere meanwhile is sent again.
    void onLinkBack();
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
    // `sameRecorder`: the new instance names the recorder already in use
    // (device and offset), whose recording and request go on as they are.
    void leaveRecorderAndStudio(bool sameRecorder);
    // A HyperDeck slot relative to its base offset. Resolution refuses an
    // offset that leaves no room for the slots up to offset + 50.
    int hyperdeckSlot(int slot) const { return hyperdeckOffset + slot; }

    // Status and error reporting.
    void reportStatus(int code, const velk_string& message);
    void logAndReport(int code, const velk_string& message);
    // A record failure (2, 3, 4, 5, 8): logged, reported and kept standing.
    void raiseRecordFailure(int code, const velk_string& message);
    // Reports the first failure that still stands (logged again), or status
    // 0 with `okMessage` when none does.
    void showStanding(const velk_string& okMessage);

    // Comms watchdog.
    void startWatchdog();
    void watchdogTick();
    void checkWatchdogAnswer(const velk_string& value);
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
    // What stands of comms, driver and record failures.
    StandingFailures failures;
    // A connection text has come from the current recorder: until one has,
    // the link counts as up (a driver may never publish it).
    bool connectionHeard;
    // The instance last taken names the recorder the one before it named.
    bool recorderKept;
    // The clip the recorder's driver says it records (its record slot).
    velk_string recorderClip;
    bool instanceResolved;
    bool hyperdeckSeen;
    bool studioSeen;
    bool processingEnabled;
    // The start-up test has run: processing is decided once, and a tick the
    // host delivers after the timer was stopped must not decide it again.
    bool startupDecided;
};

#endif
