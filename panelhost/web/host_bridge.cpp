#include "panelhost/web/host_bridge.h"

#include <condition_variable>
#include <mutex>

#include <asio/post.hpp>

namespace panelhost::web {

struct HostBridge::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
};

namespace {

struct Call {
    bool started = false;
    bool withdrawn = false;
    bool finished = false;
    bool threw = false;
};

}  // namespace

HostBridge::HostBridge(asio::io_context& io) : io_(io), state_(std::make_shared<State>()) {}

HostBridge::~HostBridge() { close(); }

void HostBridge::close() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->closed = true;
    }
    state_->changed.notify_all();
}

HostBridge::Outcome HostBridge::run(std::function<void()> work, std::chrono::milliseconds takeUpWithin) {
    auto call = std::make_shared<Call>();
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->closed) return Outcome::closed;
    }
    asio::post(io_, [state = state_, call, work = std::move(work)] {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->closed || call->withdrawn) return;
            call->started = true;
        }
        bool threw = false;
        try {
            work();
        } catch (...) {
            threw = true;
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            call->finished = true;
            call->threw = threw;
        }
        state->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait_for(lock, takeUpWithin, [&] { return call->started || state_->closed; });
    if (!call->started) {
        // Not begun: withdrawn for good, under the same lock the host's
        // side checks before it begins.
        call->withdrawn = true;
        return state_->closed ? Outcome::closed : Outcome::busy;
    }
    // Begun: the host is running it now and will finish it.
    state_->changed.wait(lock, [&] { return call->finished; });
    return call->threw ? Outcome::failed : Outcome::done;
}

}  // namespace panelhost::web
