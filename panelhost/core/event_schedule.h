// What falls due when: the scripts' timers (per script and identifier) and
// the facility's one-off tasks, in one time order. Events due at the same
// moment come in the order they were scheduled; a periodic timer is
// scheduled again, one period on, the moment its tick is taken out.
//
// Every event takes O(log n) to schedule, take out or cancel, n the events
// waiting, and nothing is allocated once the number of waiting events has
// settled: a tick or a task the host fires every second of a long run costs
// the same in its first hour as in its tenth.
//
// Threads: on the host's thread.
#ifndef PANELHOST_CORE_EVENT_SCHEDULE_H
#define PANELHOST_CORE_EVENT_SCHEDULE_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "panelhost/core/id_table.h"
#include "panelhost/core/node_recycler.h"

namespace panelhost {

class EventSchedule {
public:
    using TaskId = uint64_t;

    struct Event {
        int64_t at = 0;                // when it fell due
        bool isTimer = false;
        int script = 0;                // timers: whose
        int32_t timerId = 0;           // timers: which
        std::function<void()> task;    // tasks: what to run
    };

    // Starts or restarts the timer: first tick at now + period (period above 0).
    void startTimer(int script, int32_t timerId, int64_t periodMs, int64_t nowMs);
    void stopTimer(int script, int32_t timerId);
    void stopTimers(int script);
    bool timerRunning(int script, int32_t timerId) const;
    std::optional<int64_t> timerPeriod(int script, int32_t timerId) const;

    TaskId addTask(int64_t atMs, std::function<void()> task);
    void cancelTask(TaskId task);

    std::optional<int64_t> nextDue() const;
    // Takes out the earliest event due at or before `limitMs`. A timer's
    // next tick is then scheduled one period after this one, or one period
    // after `nowMs` when that is later (a timer that fell behind catches up
    // with one tick, not a burst).
    // With `scheduledBy`, only events scheduled up to that mark count (see
    // mark()), so that a round of real-time work ends even when tasks keep
    // scheduling more at once.
    std::optional<Event> takeDue(int64_t limitMs, int64_t nowMs, uint64_t scheduledBy = UINT64_MAX);
    // A mark of everything scheduled so far.
    uint64_t mark() const { return scheduled_; }

private:
    static constexpr uint32_t kNotWaiting = UINT32_MAX;

    // One event waiting, in entries_; its place in heap_ is kept with it.
    struct Entry {
        int64_t at = 0;
        uint64_t order = 0;  // when scheduled: ties at one moment go by it
        uint32_t place = kNotWaiting;
        bool isTimer = false;
        int script = 0;
        int32_t timerId = 0;
        TaskId task = 0;
        int64_t period = 0;  // timers
        std::function<void()> run;
    };
    // The heap holds each waiting event's time and order beside its entry,
    // so that keeping it in order reads no entry.
    struct Waiting {
        int64_t at;
        uint64_t order;
        uint32_t entry;
    };
    using TimerKey = std::pair<int, int32_t>;  // script, timer
    using Timers = std::map<TimerKey, uint32_t>;

    static bool earlier(const Waiting& a, const Waiting& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    }
    uint32_t newEntry();
    void freeEntry(uint32_t entry);
    void enqueue(uint32_t entry, int64_t at);
    void requeue(uint32_t entry, int64_t at);
    void dequeue(uint32_t entry);
    // Moves the event at `place` up or down to where its time belongs.
    void siftUp(size_t place);
    void siftDown(size_t place);
    // Where in heap_ the earliest event due by `limitMs` and scheduled by `scheduledBy` is, or npos.
    size_t firstDue(int64_t limitMs, uint64_t scheduledBy) const;

    std::vector<Entry> entries_;
    std::vector<uint32_t> freeEntries_;
    std::vector<Waiting> heap_;  // a heap, earliest first
    Timers timers_;              // running timers -> their entries
    IdTable tasks_;              // waiting tasks -> their entries
    NodeRecycler<Timers> timerNodes_{64};
    uint64_t scheduled_ = 0;
    TaskId lastTask_ = 0;
};

}  // namespace panelhost

#endif
