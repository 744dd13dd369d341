#include "panelhost/hyperdeck_emulator/deck_timers.h"

namespace panelhost {
namespace deckemu {

SteadyDeckTimers::~SteadyDeckTimers() {
    for (auto& entry : timers_) entry.second->cancel();
}

DeckTimers::Id SteadyDeckTimers::after(std::chrono::milliseconds delay, std::function<void()> task) {
    const Id id = ++last_;
    auto timer = std::make_unique<asio::steady_timer>(io_, delay);
    timer->async_wait([this, id, task = std::move(task)](const std::error_code& error) {
        if (error) return;  // cancelled; the map entry went with it
        timers_.erase(id);
        task();
    });
    timers_.emplace(id, std::move(timer));
    return id;
}

void SteadyDeckTimers::cancel(Id id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->cancel();
    timers_.erase(found);
}

}  // namespace deckemu
}  // namespace panelhost
