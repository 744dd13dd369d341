// The automatic's one record request: everything that decides whether a
// recording is wanted, under way, confirmed, being restarted for a new clip
// or being stopped after the transmission, and when the next record or stop
// command may go out.
//
// It owns the request's timers (record retry, transport response, restart
// delay) and knows which of them run, so a tick that the host delivers after
// the timer was stopped (one already queued) is recognised as stale and
// dropped. Every change of phase happens here; the automatic tells it what
// it knows of the studio and the recorder at each event, and sends the
// commands and the reports that the returned Decision asks for.
//
// Two promises shape it:
//   - nothing the automatic sends keeps a deck recording off air: a
//     recording it watched, or one that its last record command may still
//     start (for 10.5 s after that command, as long as a request may
//     take), is stopped
//     when the studio goes to rehearse, and stopped again whenever the deck
//     is seen still recording it (the link back, say);
//   - on air with nothing recording, a request is always open: retried at
//     the retry period, reported once when given up, and retried on after
//     that, so a deck that becomes able to record is made to at once.
// Record commands are paced: consecutive ones are at least one retry
// period apart, whatever the studio, the link or the deck do.
//
// Host thread only, like the automatic that holds it.
#ifndef DECKCUE_AUTOMATIC_RECORD_REQUEST_H
#define DECKCUE_AUTOMATIC_RECORD_REQUEST_H

#include <cstdint>

class velk_script_helper;

// One of the automatic's timers, started and stopped through the host, with
// whether it runs as far as the automatic's own commands go.
class OwnedTimer {
public:
    OwnedTimer(int32_t id, int32_t periodMs) : id_(id), periodMs_(periodMs) {}

    void start(velk_script_helper& host);
    // Sends the stop whether or not the timer runs: the host may hold a
    // timer that this object never started (a tick after a restart of the
    // automatic's state, say), and a stop of a stopped timer is harmless.
    void stop(velk_script_helper& host);
    // Stops it only when it runs.
    void stopIfRunning(velk_script_helper& host);
    void startIfStopped(velk_script_helper& host) {
        if (!running_) start(host);
    }
    bool running() const { return running_; }

private:
    int32_t id_;
    int32_t periodMs_;
    bool running_ = false;
};

// What the automatic knows of its recorder when the request decides.
struct RecorderView {
    int transport = 0;  // the last recognised transport state
    int reported = 0;   // the state of the very last transport text, 0 when not recognised
    bool linkUp = true; // the driver is connected to the deck, as far as it says
    // The deck's clip (its record slot) is named as the automatic names its
    // clips (the stem and a time): a recording of it is ours, however late
    // it is seen. A deck names an operator's own take itself.
    bool ourClip = false;
};

class RecordRequest {
public:
    enum class Phase {
        idle,        // nothing wanted, nothing of ours to stop
        requested,   // on air (or at 0 after air): a recording is wanted and not yet seen
        recording,   // the deck records while the studio is on air (or at 0 after air)
        restarting,  // studio 2 to 3: the old clip stopped, the new one follows after the delay
        stopping,    // the transmission ended: what is ours is stopped, and kept stopped
    };

    // Why a request was given up, for the report.
    enum class GiveUpReason {
        noInputVideo,   // the deck never left "preview", no input video
        videoPresent,   // "preview" with input video and media: reason unknown
        deckBusy,       // it plays or winds (an operator at the deck) and never answered
    };

    // What the automatic is to do after an event; several may hold at once,
    // in the order listed.
    struct Decision {
        bool stopWatchedRecording = false;  // send stop and log "Recording stopped"
        bool sendStop = false;              // send stop without a log line (on the way to a record)
        bool sendRecord = false;            // send the record command under a new clip name
        bool confirm = false;               // the deck records as asked: clear the failure, report 0
        bool retryInPreview = false;        // log the clip, show the video-input alarm
        bool transportSilent = false;       // no transport answer within the wait: status 5
        bool unexpectedStop = false;        // the recording stopped on air: status 8
        bool requestAgain = false;          // after a stop on air: a new request (want), media checked
        bool gaveUp = false;                // report giveUpReason
        bool stopGaveUp = false;            // the deck has not stopped through the retries: log it
        bool showVideoAlarm = false;        // refresh the video-input alarm (retry ticks)
        GiveUpReason giveUpReason = GiveUpReason::noInputVideo;
    };

    explicit RecordRequest(velk_script_helper& host);

    Phase phase() const { return phase_; }
    // A recording is wanted or one is watched: the transmission's request is
    // open, which off air through 0 leaves as it was.
    bool openForTransmission() const {
        return phase_ == Phase::requested || phase_ == Phase::recording || phase_ == Phase::restarting;
    }
    bool failureReported() const { return reported_; }

    // The studio asks for a recording (transmit, a new clip after the delay,
    // a new studio on air), or something that kept it from recording came
    // right on air (the link back, the driver in control again, media).
    // `fresh`: the request starts over (its retries counted anew).
    Decision want(const RecorderView& recorder, bool fresh);
    // A recognised transport state. `processing`: the start-up test passed,
    // which the preview and stopped reactions need; `onAir`: the studio is
    // at transmit; `rehearse`: it is at 1.
    Decision onTransport(const RecorderView& recorder, bool processing, bool onAir, bool rehearse);
    // A transport text the automatic does not recognise.
    void onUnrecognisedTransport(bool onAir);
    // The link went down: commands go nowhere until it is back.
    void onLinkLost();
    // The link is back. What the deck does now comes with the poll the
    // automatic makes; here a stop of ours that may have gone nowhere is
    // sent again, and the wait for an answer starts over.
    Decision onLinkBack(const RecorderView& recorder, bool onAir);

    Decision onRetryTick(const RecorderView& recorder, bool onAir, bool videoPresent);
    Decision onTransportTimeout(const RecorderView& recorder);
    // True once when the restart delay is over and a new request is due.
    bool onRestartTick();

    // Studio to rehearse after air (or after 0 with a transmission open).
    Decision endTransmission(const RecorderView& recorder);
    // Studio to rehearse otherwise: a recording of ours is stopped all the same.
    Decision onRehearse(const RecorderView& recorder);
    // Studio 2 to 3, after the automatic stopped a recording that the last
    // transport text said was under way.
    void scheduleRestart(const RecorderView& recorder);
    // The automatic is pointed at another recorder: stop on the old one
    // whatever is ours (a watched recording, or a record command that may
    // still start it), and end the request. On the same recorder nothing
    // changes.
    Decision endForNewRecorder(const RecorderView& recorder);

private:
    void begin(bool fresh, const RecorderView& recorder);
    // A record command now, if the pace allows; otherwise a tick sends it.
    void sendRecordPaced(Decision& decision, const RecorderView& recorder);
    // The pace is kept by the retry ticks: the host's timers are the
    // automatic's only clock (a host in virtual time may leave the local
    // clock to run on its own).
    bool canSendRecord() const { return ticksToWait_ == 0; }
    // A record command goes out at a tick, or at once with the retry timer just started.
    void recordSent(Decision& decision);
    void toIdle();
    void stopOursInRehearse(Decision& decision, const RecorderView& recorder);
    // A stop of what is ours, followed until the deck is seen to stop.
    void stopOurs(Decision& decision);
    void stopRetryTimerWhenQuiet();
    bool windowOpen() const { return ticksSinceRecord_ < commandWindowTicks; }

    static constexpr int transportWaitTicks = 6;   // 3 s of retry ticks: the transport wait
    // How long after our last record command a recording that starts is
    // taken to be ours: as long as a request may take, since a slow deck
    // may start well after the transport wait. After that a recording at
    // the deck is an operator's, and is left alone.
    static constexpr int commandWindowTicks = 21;

    velk_script_helper& host_;
    Phase phase_ = Phase::idle;
    // Retry ticks counted in this request (while the link is up).
    int tries_ = 0;
    // Retry ticks since the request began, and whether status 5 was given
    // for it (no answer, or no recording, within the transport wait).
    int ticksSinceBegin_ = 0;
    bool silentReported_ = false;
    // The failure of this request was reported; it stands until confirmed.
    bool reported_ = false;
    // Unexpected stops on air since the last recording that held.
    int stopsOnAir_ = 0;
    // Retry ticks a recording has held since an unexpected stop.
    int heldTicks_ = 0;
    bool awaitingTransport_ = false;
    // The request found the deck in "preview": its retries run at once,
    // without waiting for a first answer.
    bool retriesFromRequest_ = false;
    // In "recording": a transport text not recognised is standing.
    bool unknownTransport_ = false;
    // Retry ticks before another record command may go out.
    int ticksToWait_ = 0;

    // Retry ticks since the last record command (large when none is recent).
    int ticksSinceRecord_ = commandWindowTicks;
    // A stop of ours that the deck has not yet been seen to obey.
    bool stopOutstanding_ = false;
    // The request found the deck playing or winding and stopped it, to
    // record: until the deck is seen stopped, the stop is repeated.
    bool stopForRecord_ = false;
    // Retry ticks that our stop has gone unobeyed (or stop commands resent).
    int stopTries_ = 0;
    // A stop went out since the last retry tick: a deck that keeps
    // answering "record" gets one a period, not one an answer.
    bool stopSentThisPeriod_ = false;
    OwnedTimer retryTimer_;
    OwnedTimer transportTimer_;
    OwnedTimer restartTimer_;
};

#endif
