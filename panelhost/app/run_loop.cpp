#include "panelhost/app/run_loop.h"

namespace panelhost::app {

RunLoop::RunLoop(asio::io_context& io, Host& host, const LoopClock& clock)
    : io_(io), host_(host), clock_(clock), timer_(io) {}

void RunLoop::rearm() {
    const std::optional<int64_t> due = host_.nextDueMs();
    if (due == armed_) return;
    armed_ = due;
    if (!due) {
        timer_.cancel();
        return;
    }
    // Setting the expiry cancels a wait still pending; its handler runs
    // as aborted and changes nothing.
    timer_.expires_at(clock_.timePointOf(*due));
    timer_.async_wait([this](const std::error_code& error) {
        // Woken for the due event: set the timer afresh after the handler,
        // even should the host still name the same time.
        if (!error) armed_.reset();
    });
}

void RunLoop::afterHandler() {
    if (afterEach_) {
        afterEach_();
    } else {
        host_.runDue();
    }
    rearm();
}

void RunLoop::run() {
    stopped_ = false;
    rearm();
    while (!stopped_) {
        // A handler that was the io_context's last work stops it, even when
        // what ran after it (the timer set again) gave it work anew.
        if (io_.stopped()) io_.restart();
        if (io_.run_one() == 0) break;  // nothing left to wait for
        afterHandler();
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    rearm();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (io_.stopped()) io_.restart();
        if (io_.run_one_until(deadline) > 0) {
            afterHandler();
        } else if (io_.stopped()) {
            return done();  // nothing left to wait for: nothing more can change
        }
    }
    return true;
}

}  // namespace panelhost::app
