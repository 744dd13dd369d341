// What falls due when: the scripts' timers (per script and identifier) and
// the facility's one-off tasks, in one time order. Events due at the same
// moment come in the order they were scheduled; a periodic timer is
// scheduled again, one period on, the moment its tick is taken out.
//
// Threads: on the host's thread.
#ifndef PANELHOST_CORE_EVENT_SCHEDULE_H
#define PANELHOST_CORE_EVENT_SCHEDULE_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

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
    using Key = std::pair<int64_t, uint64_t>;  // due time, order scheduled
    struct Timer {
        int64_t period = 0;
        Key key;
    };
    struct Entry {
        bool isTimer = false;
        int script = 0;
        int32_t timerId = 0;
        TaskId task = 0;
        std::function<void()> run;
    };

    Key nextKey(int64_t at) { return Key(at, ++scheduled_); }

    std::map<Key, Entry> queue_;
    std::map<std::pair<int, int32_t>, Timer> timers_;
    std::map<TaskId, Key> tasks_;
    uint64_t scheduled_ = 0;
    TaskId lastTask_ = 0;
};

}  // namespace panelhost

#endif
