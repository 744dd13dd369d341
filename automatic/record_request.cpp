// The record request's phases and timers; see record_request.h.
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

RecordRequest::RecordRequest(velk_script_helper& host)
    : host_(host),
      retryTimer_(recordRetryTimer, recordRetryPeriodMs),
      transportTimer_(transportResponseTimer, transportResponsePeriodMs),
      restartTimer_(restartDelayTimer, restartDelayPeriodMs) {}

void RecordRequest::begin(bool recorderStopped) {
    transportTimer_.start(host_);
    awaitingTransport_ = true;
    phase_ = Phase::requested;
    // Every request gets its own retries: a count left from an earlier
    // request would give this one up early.
    tries_ = 0;
    recordSentFromStopped_ = recorderStopped;
}

void RecordRequest::startRetries() { retryTimer_.start(host_); }

void RecordRequest::watchRecording() {
    if (phase_ == Phase::idle) phase_ = Phase::recording;
}

void RecordRequest::transportAnswered() {
    if (!awaitingTransport_) return;
    transportTimer_.stop(host_);
    awaitingTransport_ = false;
}

RecordRequest::TransportAction RecordRequest::onTransport(int state, bool processing, bool onAir) {
    const bool records = state == transportRecord;
    switch (phase_) {
    case Phase::requested:
        if (records) {
            // Confirmed whether or not the start-up test passed: a request
            // that is never confirmed would retry into a recording deck and
            // end in a failure report over a live recording.
            retryTimer_.stop(host_);
            phase_ = Phase::recording;
            return TransportAction::confirm;
        }
        if (!processing) return TransportAction::none;
        if (state == transportPreview) {
            retryTimer_.start(host_);
            return TransportAction::retryInPreview;
        }
        if (state == transportStopped && !recordSentFromStopped_) {
            recordSentFromStopped_ = true;
            // The record command goes out now; the retry timer keeps the
            // time from here, so that a recorder that never answers it
            // (nothing after "stopped": no disk space, say) still ends the
            // request in a failure report.
            if (!retryTimer_.running()) retryTimer_.start(host_);
            return TransportAction::sendRecord;
        }
        // The recorder answered a record command with "stopped" again (it
        // refused), or it plays or winds (an operator at the deck): the
        // request is retried or waited on at the retry period, counted and
        // given up like the retries in preview, rather than resent at once
        // and forever or left open for good.
        if (!retryTimer_.running()) retryTimer_.start(host_);
        return TransportAction::none;
    case Phase::abandoned:
        // The last retry's command may start the recorder after the request
        // was given up; that recording is still confirmed.
        phase_ = records ? Phase::recording : Phase::idle;
        return records ? TransportAction::confirm : TransportAction::none;
    case Phase::withdrawn:
        phase_ = Phase::idle;
        return records ? TransportAction::stopLateRecord : TransportAction::none;
    case Phase::recording:
        if (records) return TransportAction::none;
        phase_ = Phase::idle;
        return onAir ? TransportAction::unexpectedStop : TransportAction::none;
    case Phase::idle:
        // A recording on air that the automatic did not start (an operator
        // at the deck) is watched all the same: its stop on air is a failure.
        if (records && onAir) phase_ = Phase::recording;
        return TransportAction::none;
    }
    return TransportAction::none;
}

RecordRequest::RetryTick RecordRequest::onRetryTick(int transport) {
    if (!retryTimer_.running()) return RetryTick{};
    tries_ += 1;
    const bool resend = transport == transportPreview || transport == transportStopped;
    if (tries_ > recordRetryLimit) return RetryTick{RetryAction::giveUp, resend};
    return RetryTick{resend ? RetryAction::retry : RetryAction::wait, resend};
}

void RecordRequest::abandon() {
    retryTimer_.stop(host_);
    phase_ = Phase::abandoned;
}

bool RecordRequest::onTransportTimeout() {
    if (!transportTimer_.running()) return false;
    // The request stays open and still waits for its first answer: a late
    // one confirms it.
    transportTimer_.stop(host_);
    return true;
}

void RecordRequest::finishRestart() { restartTimer_.stop(host_); }

void RecordRequest::scheduleRestart() {
    if (phase_ == Phase::recording) phase_ = Phase::idle;
    restartTimer_.start(host_);
}

void RecordRequest::withdraw() {
    stopRequestTimers();
    restartTimer_.stopIfRunning(host_);
    const bool commandMayStillStart = phase_ == Phase::requested || phase_ == Phase::abandoned;
    phase_ = commandMayStillStart ? Phase::withdrawn : Phase::idle;
}

bool RecordRequest::endForNewInstance() {
    stopRequestTimers();
    restartTimer_.stopIfRunning(host_);
    const bool watched = phase_ == Phase::recording;
    phase_ = Phase::idle;
    return watched;
}

void RecordRequest::stopRequestTimers() {
    retryTimer_.stopIfRunning(host_);
    transportTimer_.stopIfRunning(host_);
    awaitingTransport_ = false;
}
