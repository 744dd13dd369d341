// The automatic's one record request: from the studio asking for a recording
// until the recorder confirms it, the retries are given up, or the studio
// leaves air, and then the recording it watches while the studio is on air.
//
// It owns the request's three timers (record retry, transport response,
// restart delay) and knows which of them run, so a tick that the host
// delivers after the timer was stopped (one already queued) is recognised
// as stale and dropped. Every change of phase happens here; the automatic
// asks it what an event means and sends the record and stop commands and
// the reports itself.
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
    bool running() const { return running_; }

private:
    int32_t id_;
    int32_t periodMs_;
    bool running_ = false;
};

class RecordRequest {
public:
    enum class Phase {
        idle,       // nothing asked for and nothing watched
        requested,  // a record (or first a stop) was sent and not yet confirmed
        abandoned,  // the retries were given up; the last record command may still start the deck
        withdrawn,  // the studio went to rehearse; a record command already sent may still start the deck
        recording,  // the recorder records while the studio is on air
    };

    // What a recognised transport state asks of the automatic.
    enum class TransportAction {
        none,
        confirm,          // report the recording (status 0); the retries are already stopped
        retryInPreview,   // the retries run: log the clip and show the video-input alarm
        sendRecord,       // the recorder stopped as asked: send the record command
        stopLateRecord,   // the withdrawn request's command started the deck: stop it
        unexpectedStop,   // the recording stopped on air without being asked: report, request anew
    };

    // What a tick of the record retry timer asks of the automatic.
    enum class RetryAction {
        none,     // stale: the timer was stopped
        retry,    // send the record command again
        wait,     // the recorder plays or winds (an operator at the deck): count the tick, send nothing
        giveUp,   // send it a last time (retryInTheEnd), then abandon() and report the failure
    };
    struct RetryTick {
        RetryAction action = RetryAction::none;
        // With giveUp: whether the last record command goes out; not to a
        // recorder that plays or winds.
        bool sendRecord = false;
    };

    explicit RecordRequest(velk_script_helper& host);

    // A new request: the transport response timer starts, the try count
    // starts from 0. `recorderStopped`: the record command goes out at once.
    void begin(bool recorderStopped);
    // The recorder is in "preview": retry every period.
    void startRetries();
    // The recorder already records when a recording is asked for: nothing
    // is sent, the recording is watched.
    void watchRecording();

    // The first recognised transport state after a request answers it.
    void transportAnswered();
    // A recognised transport state. `processing`: the start-up test passed,
    // which the preview and stopped reactions need; `onAir`: the studio is
    // at transmit.
    TransportAction onTransport(int state, bool processing, bool onAir);

    // `transport`: the recorder's last recognised transport state. The
    // retries resend the record command to a recorder in preview or stopped;
    // one that plays or winds is left alone, but the request is still given
    // up on time, so that it always ends confirmed or reported.
    RetryTick onRetryTick(int transport);
    // The retries are given up: they stop, and only a recording that the
    // last command starts is still confirmed.
    void abandon();
    // False for a stale tick; otherwise the timer is stopped.
    bool onTransportTimeout();
    // False for a stale tick; finishRestart() stops the timer once the new
    // request was made.
    bool restartDue() const { return restartTimer_.running(); }
    void finishRestart();

    // The studio went from transmit to rehearse: the request, its retries
    // and a pending restart are withdrawn. A recording that is watched is
    // no longer (the automatic stops it).
    void withdraw();
    // Whether a transmission's request or recording is still open: the
    // studio went off air (to 0) without a rehearsal, which leaves both as
    // they were until the studio next changes.
    bool openForTransmission() const {
        return phase_ == Phase::requested || phase_ == Phase::abandoned || phase_ == Phase::recording;
    }
    // Studio 2 to 3: a recording that is watched is stopped by the
    // automatic; a new one follows after the restart delay.
    void scheduleRestart();
    // The automatic was pointed at another recorder: the request ends and
    // its timers stop. True when a recording it watched was on the old
    // recorder (the automatic stops it).
    bool endForNewInstance();

private:
    void stopRequestTimers();

    velk_script_helper& host_;
    Phase phase_ = Phase::idle;
    int tries_ = 0;
    bool awaitingTransport_ = false;
    // A record command went out while the recorder reported "stopped": a
    // further "stopped" means it refused, and the record is retried at the
    // retry period rather than at once.
    bool recordSentFromStopped_ = false;
    OwnedTimer retryTimer_;
    OwnedTimer transportTimer_;
    OwnedTimer restartTimer_;
};

#endif
