// The record request's phases, pace and timers; see record_request.h.
#include "automatic/record_request.h"

#include "automatic/state_names.h"
#include "automatic/timers.h"
#include "framework/script_helper.h"

void OwnedTimer::start(velk_script_helper& host) {
    host.timerStart(id_, periodMs_);
    running_ = true;
}

void OwnedTimer::stop(velk_script_helper& host) {
    host.timerStop(id_);
    running_ = false;
}

void OwnedTimer::stopIfRunning(velk_script_helper& host) {
    if (running_) stop(host);
}

namespace {

bool takesRecordCommand(int transport) { return transport == transportPreview || transport == transportStopped; }

bool playsOrWinds(int transport) {
    return transport == transportPlay || transport == transportPlayLoop || transport == transportForward ||
           transport == transportRewind;
}

// The last text was not recognised, and the last recognised one said
// "record": whether the deck records is not known.
bool unknownAfterRecord(const RecorderView& recorder) {
    return recorder.reported == transportUnknown && recorder.transport == transportRecord;
}

// The deck may be recording: its last transport text said so, or it is not
// known (above). A stop to a deck that no longer records does no harm; a
// recording left running does.
bool mayRecord(const RecorderView& recorder) {
    return recorder.reported == transportRecord || unknownAfterRecord(recorder);
}

// A record command is what the deck is sent: it is in preview or stopped,
// or not known to record (the record command, not a stop, which would end
// a recording the text only hides).
bool wantsRecordCommand(const RecorderView& recorder) {
    return takesRecordCommand(recorder.transport) || unknownAfterRecord(recorder);
}

}  // namespace

RecordRequest::RecordRequest(velk_script_helper& host)
    : host_(host),
      retryTimer_(recordRetryTimer, recordRetryPeriodMs),
      transportTimer_(transportResponseTimer, transportResponsePeriodMs),
      restartTimer_(restartDelayTimer, restartDelayPeriodMs) {}

void RecordRequest::begin(bool fresh, const RecorderView& recorder) {
    // A request made again while one is open (the studio 3 to 2, the link
    // back) keeps the time since the deck last had to record: the flag
    // must not wait for the new one.
    if (phase_ != Phase::requested) {
        ticksSinceBegin_ = 0;
        silentReported_ = false;
    }
    restartTimer_.stopIfRunning(host_);
    transportTimer_.start(host_);
    awaitingTransport_ = true;
    unknownTransport_ = false;
    stopForRecord_ = false;
    retriesFromRequest_ = recorder.transport == transportPreview;
    phase_ = Phase::requested;
    if (fresh) {
        // Every request gets its own retries: a count left from an earlier
        // request would give this one up early. A deck that keeps stopping
        // on air is the exception: past the limit its 8 stands.
        tries_ = 0;
        reported_ = stopsOnAir_ > recordRetryLimit;
    }
}

void RecordRequest::sendRecordPaced(Decision& decision, const RecorderView& recorder) {
    // Nowhere to go while the link is down; the link's return asks again.
    if (!recorder.linkUp || !canSendRecord()) return;
    const bool timerStartsNow = !retryTimer_.running();
    retryTimer_.startIfStopped(host_);
    recordSent(decision);
    // The next tick is a whole period away only when the timer starts now.
    ticksToWait_ = timerStartsNow ? 1 : 2;
}

void RecordRequest::recordSent(Decision& decision) {
    decision.sendRecord = true;
    ticksToWait_ = 1;
    ticksSinceRecord_ = 0;
}

RecordRequest::Decision RecordRequest::want(const RecorderView& recorder, bool fresh) {
    Decision decision;
    // The same request asked for again (a new studio on the same recorder):
    // it goes on as it is, its clocks and its retries with it.
    if (!fresh && (phase_ == Phase::requested || phase_ == Phase::recording || phase_ == Phase::restarting)) {
        return decision;
    }
    if (recorder.reported == transportRecord && !stopOutstanding_) {
        // It records already: nothing is sent, the recording is watched. A
        // request that was waiting for it, or had been reported, is
        // answered by it.
        decision.confirm = phase_ == Phase::requested || reported_;
        phase_ = Phase::recording;
        restartTimer_.stopIfRunning(host_);
        transportTimer_.stopIfRunning(host_);
        awaitingTransport_ = false;
        reported_ = false;
        return decision;
    }
    begin(fresh, recorder);
    // With a stop of ours outstanding, the deck's "stopped" brings the record command.
    if (!stopOutstanding_ && wantsRecordCommand(recorder)) {
        sendRecordPaced(decision, recorder);
    } else if (!stopOutstanding_ && recorder.linkUp) {
        // Playing, winding or not known: stopped first, recorded when it
        // then reports "stopped". The stop is repeated at the ticks while
        // the deck is still seen so: it may have gone nowhere.
        decision.sendStop = true;
        stopForRecord_ = true;
    }
    // A request's retries run from its start, whatever went out.
    retryTimer_.startIfStopped(host_);
    return decision;
}

RecordRequest::Decision RecordRequest::onTransport(const RecorderView& recorder, bool processing, bool onAir,
                                                   bool rehearse) {
    Decision decision;
    const int state = recorder.transport;
    const bool records = state == transportRecord;
    // Any recognised state answers the wait, not only the one asked for.
    if (awaitingTransport_ || unknownTransport_) transportTimer_.stop(host_);
    awaitingTransport_ = false;
    unknownTransport_ = false;
    if (!records) stopOutstanding_ = false;
    // Stopped, recording or in preview: the stop before the record command
    // has done its work (a later play is an operator's, and not fought).
    if (state == transportStopped || state == transportPreview || records) stopForRecord_ = false;

    switch (phase_) {
    case Phase::requested:
        if (records) {
            // A deck still recording before our stop took effect answers
            // nothing; its "stopped" is the answer.
            if (stopOutstanding_) break;
            // Confirmed whether or not the start-up test passed: a request
            // that is never confirmed would retry into a recording deck and
            // end in a failure report over a live recording.
            phase_ = Phase::recording;
            reported_ = false;
            heldTicks_ = 0;
            // The command started what is now watched: no later start is its.
            ticksSinceRecord_ = commandWindowTicks;
            decision.confirm = true;
            break;
        }
        if (!processing) break;
        if (state == transportPreview) {
            decision.retryInPreview = true;
        } else if (state == transportStopped && !reported_) {
            // Stopped as asked, or a record command refused: the record
            // command goes out now if the pace allows, else at a tick. Once
            // given up, only the retry ticks send it.
            sendRecordPaced(decision, recorder);
        }
        // Playing or winding (an operator at the deck): not fought; the
        // ticks count it, and it is given up on time.
        break;
    case Phase::recording:
        if (records) break;
        if (!onAir) {
            // Off air through 0: nothing to report, nothing to ask.
            phase_ = Phase::idle;
            break;
        }
        ++stopsOnAir_;
        heldTicks_ = 0;
        phase_ = Phase::idle;
        decision.unexpectedStop = stopsOnAir_ <= recordRetryLimit;
        decision.requestAgain = true;
        break;
    case Phase::stopping:
        if (records) {
            // Ours: the last record command started it within its window,
            // our stop has not taken yet, or the deck records our clip.
            if (!stopOutstanding_ && !windowOpen() && !recorder.ourClip) {
                phase_ = Phase::idle;
                break;
            }
            stopOutstanding_ = true;
            if (!stopSentThisPeriod_) {
                decision.stopWatchedRecording = true;
                stopSentThisPeriod_ = true;
            }
            retryTimer_.startIfStopped(host_);
        } else if (!windowOpen()) {
            phase_ = Phase::idle;
        }
        break;
    case Phase::restarting:
        break;  // the stop before the new clip, answered; the delay runs on
    case Phase::idle:
        // A recording on air that the automatic did not start (an operator
        // at the deck) is watched all the same: its stop on air is a failure.
        if (records && onAir) phase_ = Phase::recording;
        if (records && rehearse) stopOursInRehearse(decision, recorder);
        break;
    }
    return decision;
}

void RecordRequest::onUnrecognisedTransport(bool onAir) {
    // Only a confirmed recording on air is put in doubt: if the text stands
    // for the transport wait, the deck is taken not to record.
    if (phase_ != Phase::recording || !onAir || unknownTransport_) return;
    unknownTransport_ = true;
    transportTimer_.start(host_);
}

RecordRequest::Decision RecordRequest::onLinkBack(const RecorderView& recorder, bool onAir) {
    stopTries_ = 0;
    const bool wanted = phase_ == Phase::requested || (onAir && (phase_ == Phase::idle || phase_ == Phase::stopping));
    if (!wanted) return Decision{};
    // Whatever was sent while the link was down went nowhere.
    return want(recorder, true);
}

RecordRequest::Decision RecordRequest::onRetryTick(const RecorderView& recorder, bool onAir, bool videoPresent) {
    Decision decision;
    if (!retryTimer_.running()) return decision;  // stale
    if (ticksToWait_ > 0) --ticksToWait_;
    // The window of our last record command does not pass while the link
    // is down: a recording it started then is seen only when the link is back.
    if (ticksSinceRecord_ < commandWindowTicks && recorder.linkUp) ++ticksSinceRecord_;
    stopSentThisPeriod_ = false;

    switch (phase_) {
    case Phase::requested: {
        // The deck answered but has not started within the transport wait
        // (3 s): that is said at once, not only when the retries are given
        // up, so that the flag does not stand at 0 while nothing records.
        // With the link down it stands under the comms failure, and shows
        // when that clears.
        if (++ticksSinceBegin_ >= transportWaitTicks && !silentReported_ && !reported_ &&
            recorder.reported != transportRecord) {
            decision.transportSilent = true;
            silentReported_ = true;
        }
        if (stopOutstanding_ && mayRecord(recorder)) {
            // Our stop before this request's record command has not taken
            // within the wait: it is taken as lost. A deck that says it
            // records goes on with this transmission's recording; one whose
            // last text was not recognised is asked to record.
            if (++stopTries_ <= transportWaitTicks) break;
            stopOutstanding_ = false;
            stopTries_ = 0;
            if (recorder.reported == transportRecord) {
                phase_ = Phase::recording;
                transportTimer_.stopIfRunning(host_);
                awaitingTransport_ = false;
                decision.confirm = true;
                reported_ = false;
                break;
            }
        }
        // Commands go nowhere while the link is down: those ticks do not
        // count.
        if (!recorder.linkUp) break;
        if (stopForRecord_ && !takesRecordCommand(recorder.transport) && recorder.transport != transportRecord) {
            decision.sendStop = true;
        }
        // Nor do they while the deck has not answered at all (status 5 says
        // so), unless it sat in "preview", whose retries run from the
        // request; the command is repeated meanwhile, for a driver that
        // ignored it or a deck that could not take it then.
        if (awaitingTransport_ && !retriesFromRequest_) {
            if (onAir && wantsRecordCommand(recorder) && !stopOutstanding_ && canSendRecord()) {
                recordSent(decision);
            }
            break;
        }
        ++tries_;
        const bool resend = wantsRecordCommand(recorder) && !stopOutstanding_;
        if (!reported_) {
            if (resend && canSendRecord()) recordSent(decision);
            decision.showVideoAlarm = true;
            if (tries_ > recordRetryLimit) {
                decision.gaveUp = true;
                reported_ = true;
                if (playsOrWinds(recorder.transport)) {
                    decision.giveUpReason = GiveUpReason::deckBusy;
                } else {
                    decision.giveUpReason =
                        videoPresent ? GiveUpReason::videoPresent : GiveUpReason::noInputVideo;
                }
                // Off air through 0 the request ends here; on air it goes
                // on, so that a deck that can record again does at once.
                if (!onAir) {
                    toIdle();
                    break;
                }
            }
        } else if (onAir && resend && canSendRecord()) {
            recordSent(decision);
        } else if (!onAir) {
            toIdle();
        }
        break;
    }
    case Phase::recording:
        // A recording that holds for as long as a request may take ends the
        // count of unexpected stops.
        if (stopsOnAir_ > 0 && ++heldTicks_ > recordRetryLimit) {
            stopsOnAir_ = 0;
            heldTicks_ = 0;
        }
        break;
    case Phase::stopping:
        if (stopOutstanding_ && mayRecord(recorder) && recorder.linkUp) {
            // Until the deck is seen to stop, the recording is ours: a driver
            // that ignores commands for a while must not leave it running.
            if (++stopTries_ == recordRetryLimit + 1) decision.stopGaveUp = true;
            decision.sendStop = true;
            stopSentThisPeriod_ = true;
        }
        if (!stopOutstanding_ && !windowOpen()) toIdle();
        break;
    case Phase::restarting:
    case Phase::idle:
        break;
    }
    stopRetryTimerWhenQuiet();
    return decision;
}

RecordRequest::Decision RecordRequest::onTransportTimeout(const RecorderView& recorder) {
    Decision decision;
    if (!transportTimer_.running()) return decision;  // stale
    transportTimer_.stop(host_);
    if (unknownTransport_) {
        // A text not recognised has stood for the wait over a confirmed
        // recording: taken as not recording. Requested anew as after any
        // stop on air, with the record command rather than a stop, which
        // would end a recording the text only hid.
        unknownTransport_ = false;
        if (phase_ != Phase::recording) return decision;
        ++stopsOnAir_;
        heldTicks_ = 0;
        decision.unexpectedStop = stopsOnAir_ <= recordRetryLimit;
        begin(true, recorder);
        sendRecordPaced(decision, recorder);
        retryTimer_.startIfStopped(host_);
        return decision;
    }
    // The request stays open and still waits for its first answer: a late
    // one confirms it (and stops the timer once more, as any answer does).
    if (awaitingTransport_ && phase_ == Phase::requested && !silentReported_) {
        decision.transportSilent = true;
        silentReported_ = true;
    }
    return decision;
}

bool RecordRequest::onRestartTick() {
    if (!restartTimer_.running()) return false;  // stale
    restartTimer_.stop(host_);
    return phase_ == Phase::restarting;
}

RecordRequest::Decision RecordRequest::onRehearse(const RecorderView& recorder) {
    Decision decision;
    if (phase_ == Phase::idle && mayRecord(recorder)) stopOursInRehearse(decision, recorder);
    return decision;
}

void RecordRequest::stopOursInRehearse(Decision& decision, const RecorderView& recorder) {
    // A recording of a clip of ours seen late (a driver that was cut off
    // from its infodriver meanwhile), or one within the window of our last
    // record command, is ours all the same.
    if (!recorder.ourClip && !windowOpen()) return;
    phase_ = Phase::stopping;
    stopOurs(decision);
    retryTimer_.startIfStopped(host_);
}

void RecordRequest::stopOurs(Decision& decision) {
    decision.stopWatchedRecording = true;
    stopOutstanding_ = true;
    stopTries_ = 0;
    stopSentThisPeriod_ = true;
}

RecordRequest::Decision RecordRequest::endTransmission(const RecorderView& recorder) {
    Decision decision;
    restartTimer_.stopIfRunning(host_);
    transportTimer_.stopIfRunning(host_);
    awaitingTransport_ = false;
    unknownTransport_ = false;
    tries_ = 0;
    reported_ = false;
    stopsOnAir_ = 0;
    heldTicks_ = 0;
    // Rehearse: nothing may go on recording, or start recording, for the
    // transmission that ended.
    if (mayRecord(recorder)) stopOurs(decision);
    if (stopOutstanding_ || windowOpen()) {
        phase_ = Phase::stopping;
        retryTimer_.startIfStopped(host_);
    } else {
        phase_ = Phase::idle;
        stopRetryTimerWhenQuiet();
    }
    return decision;
}

void RecordRequest::scheduleRestart(const RecorderView& recorder) {
    transportTimer_.stopIfRunning(host_);
    awaitingTransport_ = false;
    unknownTransport_ = false;
    if (recorder.reported == transportRecord) {
        stopOutstanding_ = true;
        stopTries_ = 0;
    }
    phase_ = Phase::restarting;
    restartTimer_.start(host_);
}

RecordRequest::Decision RecordRequest::endForNewRecorder(const RecorderView& recorder) {
    Decision decision;
    // Nobody watches the old recorder after this: a recording the automatic
    // was responsible for would otherwise run on until its disks are full,
    // and a record command still on its way would start one.
    if (mayRecord(recorder) && (phase_ == Phase::recording || stopOutstanding_)) {
        decision.stopWatchedRecording = true;
    } else if ((phase_ == Phase::requested || phase_ == Phase::stopping) && windowOpen()) {
        decision.sendStop = true;
    }
    toIdle();
    ticksSinceRecord_ = commandWindowTicks;
    stopRetryTimerWhenQuiet();
    return decision;
}

void RecordRequest::toIdle() {
    phase_ = Phase::idle;
    tries_ = 0;
    reported_ = false;
    stopsOnAir_ = 0;
    heldTicks_ = 0;
    stopOutstanding_ = false;
    stopForRecord_ = false;
    stopTries_ = 0;
    unknownTransport_ = false;
    awaitingTransport_ = false;
    transportTimer_.stopIfRunning(host_);
    restartTimer_.stopIfRunning(host_);
}

void RecordRequest::stopRetryTimerWhenQuiet() {
    const bool needed = phase_ == Phase::requested || phase_ == Phase::stopping || ticksToWait_ > 0 ||
                        (phase_ == Phase::recording && stopsOnAir_ > 0) ||
                        (phase_ == Phase::restarting && stopOutstanding_);
    if (!needed) retryTimer_.stopIfRunning(host_);
}
