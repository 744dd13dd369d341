// The emulated deck's waits (a client's watchdog period, the record-time
// countdown), through one seam so that whoever runs the deck decides what
// time is: the program's own steady clock on its io_context, or a clock
// that a test or a panel host in the same process moves, shared with the
// deck's client so that both sides run in virtual time together.
//
// Threads: the thread that runs the deck.
#ifndef PANELHOST_HYPERDECK_EMULATOR_DECK_TIMERS_H
#define PANELHOST_HYPERDECK_EMULATOR_DECK_TIMERS_H

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace panelhost {
namespace deckemu {

class DeckTimers {
public:
    using Id = uint64_t;  // never 0
    virtual ~DeckTimers() = default;
    // Runs `task` once, `delay` from now.
    virtual Id after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // An unknown or finished one is ignored.
    virtual void cancel(Id id) = 0;
};

// On steady timers of an io_context. Its destructor cancels what is left.
class SteadyDeckTimers final : public DeckTimers {
public:
    explicit SteadyDeckTimers(asio::io_context& io) : io_(io) {}
    ~SteadyDeckTimers() override;
    Id after(std::chrono::milliseconds delay, std::function<void()> task) override;
    void cancel(Id id) override;

private:
    asio::io_context& io_;
    Id last_ = 0;
    std::map<Id, std::unique_ptr<asio::steady_timer>> timers_;
};

}  // namespace deckemu
}  // namespace panelhost

#endif
