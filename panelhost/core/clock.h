// Time as the panel host sees it: milliseconds since an arbitrary epoch that
// never go back. A real clock for interactive runs; a virtual clock that moves
// only when the host's event loop moves it, so that an hour of facility time
// runs in milliseconds and every run is repeatable.
//
// Threads: none of these start a thread; call them from the host's thread.
#ifndef PANELHOST_CORE_CLOCK_H
#define PANELHOST_CORE_CLOCK_H

#include <chrono>
#include <cstdint>

namespace panelhost {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the clock's epoch; never less than an earlier answer.
    virtual int64_t nowMs() const = 0;
};

// Starts at `startMs` and moves only through advanceTo. The Host that uses
// it moves it from event to event (Host::runFor) and keeps the plug-in's
// local time in step; move it only through the Host while one uses it.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(int64_t startMs = 0) : now_(startMs) {}
    int64_t nowMs() const override { return now_; }
    // Sets the time to `ms`; an earlier time than now is ignored (never backwards).
    void advanceTo(int64_t ms) {
        if (ms > now_) now_ = ms;
    }

private:
    int64_t now_;
};

// The machine's monotonic clock, counted from the moment of construction.
class RealClock final : public Clock {
public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace panelhost

#endif
