// Simulated time for the demonstration: a millisecond clock that moves only
// when the demo advances it, and the host's timers on it.
#ifndef DECKCUE_DEMO_SIM_CLOCK_H
#define DECKCUE_DEMO_SIM_CLOCK_H

#include <cstdint>
#include <functional>
#include <map>

class SimClock {
public:
    int64_t now() const { return now_; }

    // Starts (or starts afresh) a timer that ticks every period from now on.
    void startTimer(int id, int64_t periodMs) {
        timers_[id] = Timer{periodMs, now_ + periodMs, ++starts_};
    }

    void stopTimer(int id) { timers_.erase(id); }

    bool running(int id) const { return timers_.count(id) != 0; }

    // Moves the clock on by `ms`, calling `tick` for every tick that falls
    // due on the way, in time order (timers due at the same moment in the
    // order they were started). A tick may start or stop timers, its own
    // included; a timer the tick left alone ticks again one period later.
    void advance(int64_t ms, const std::function<void(int)>& tick) {
        const int64_t end = now_ + ms;
        for (;;) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->second.due > end) continue;
                if (next == timers_.end() || it->second.due < next->second.due ||
                    (it->second.due == next->second.due && it->second.start < next->second.start)) {
                    next = it;
                }
            }
            if (next == timers_.end()) break;
            const int id = next->first;
            const uint64_t start = next->second.start;
            now_ = next->second.due;
            tick(id);
            auto again = timers_.find(id);
            if (again != timers_.end() && again->second.start == start) again->second.due += again->second.period;
        }
        now_ = end;
    }

private:
    struct Timer {
        int64_t period;  // always above 0: the host treats a period of 0 or less as a stop
        int64_t due;
        uint64_t start;  // which start this is: tells a restarted timer from one left running
    };
    std::map<int, Timer> timers_;
    int64_t now_ = 0;
    uint64_t starts_ = 0;
};

#endif
