// The run mode's event loop: one asio::io_context, run on the host's thread,
// in which everything the run waits for arrives as a handler: lines of the
// console (input_wait.h), the decks' sockets and timers (their drivers run
// on the same io_context), and the host's own next due event, waited for
// with a steady_timer. After every handler the loop lets the caller fire
// what fell due (Host::runDue) and show what happened, then sets the timer
// for the host's next due event again, since any handler may have scheduled
// something (a timer the automatic started, a task of a driver). Nothing
// polls: with nothing due and nothing arriving, the thread sleeps in the
// io_context's wait.
//
// Threads and ownership: everything on the thread that calls run() (the
// host's). The loop keeps references to the io_context, the host and the
// clock, which must outlive it; the host must run on this clock.
#ifndef PANELHOST_APP_RUN_LOOP_H
#define PANELHOST_APP_RUN_LOOP_H

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"

namespace panelhost::app {

// The machine's monotonic clock, counted in milliseconds from construction,
// that can say when one of its times falls on the steady clock, so that a
// timer wakes exactly when the host's next event falls due.
class LoopClock final : public Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    LoopClock() : start_(std::chrono::steady_clock::now()) {}
    int64_t nowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }
    TimePoint timePointOf(int64_t ms) const { return start_ + std::chrono::milliseconds(ms); }

private:
    TimePoint start_;
};

class RunLoop {
public:
    // Runs after every handler; the run mode fires what fell due and prints.
    // By default: Host::runDue().
    using AfterEach = std::function<void()>;

    RunLoop(asio::io_context& io, Host& host, const LoopClock& clock);
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void setAfterEach(AfterEach afterEach) { afterEach_ = std::move(afterEach); }

    // Runs handlers one at a time until stop() or until the io_context has
    // nothing left to wait for, not even the host's next event. Exceptions
    // from a handler or from afterEach leave run(); the loop can be run
    // again.
    void run();
    // Runs handlers until `done()` holds (checked first, and after every
    // handler) or `timeout` has passed; true when `done()` held. For tests,
    // which wait only as long as what they wait for takes.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Makes run() return after the handler that is running.
    void stop() { stopped_ = true; }

    // Sets the timer for the host's next due event (cancels it when none).
    // Cheap when that has not changed. run() and runUntil() call it after
    // every handler; call it after changing the host outside them.
    void rearm();
    // When the timer is set to wake; nullopt when it waits for nothing.
    std::optional<int64_t> armedForMs() const { return armed_; }

private:
    void afterHandler();

    asio::io_context& io_;
    Host& host_;
    const LoopClock& clock_;
    asio::steady_timer timer_;
    std::optional<int64_t> armed_;
    AfterEach afterEach_;
    bool stopped_ = false;
};

}  // namespace panelhost::app

#endif
