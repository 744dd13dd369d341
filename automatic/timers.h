// The automatic's timers: identifiers, periods and the limits that go with them.
#ifndef DECKCUE_AUTOMATIC_TIMERS_H
#define DECKCUE_AUTOMATIC_TIMERS_H

#include <cstdint>

enum DeckcueTimer : int32_t {
    startupTimer = 1,            // one-shot: the start-up test
    recordRetryTimer = 2,        // while the recorder sits in "preview" during a request
    transportResponseTimer = 3,  // one-shot after a record request
    mediaCheckTimer = 4,         // one-shot after a media status
    watchdogTimer = 5,           // for the object's life
    restartDelayTimer = 6        // one-shot after a studio change from 2 to 3
};

constexpr int32_t startupPeriodMs = 2000;
constexpr int32_t recordRetryPeriodMs = 500;
constexpr int32_t transportResponsePeriodMs = 3000;
constexpr int32_t mediaCheckPeriodMs = 2000;
constexpr int32_t watchdogPeriodMs = 30000;
constexpr int32_t restartDelayPeriodMs = 2000;

// Ticks of the record retry timer, counted from each request, after which a
// request is given up: on the 21st tick, this long after the request.
constexpr int recordRetryLimit = 20;
constexpr int32_t recordGiveUpMs = (recordRetryLimit + 1) * recordRetryPeriodMs;
static_assert(recordGiveUpMs == 10500, "the retries give up 10.5 s after the request");

// Remaining record time, disk 1 and disk 2 together in seconds, at or below
// which a request warns (a little over 12 minutes).
constexpr int lowRecordTimeSeconds = 750;

#endif
