// The emulated deck's waits as tasks of a panel host, so that a deck in the
// same process runs on the host's clock: with a virtual clock, the deck's
// watchdog and countdown move with the driver's back-off and polls.
#ifndef PANELHOST_TESTS_FACILITY_HOST_DECK_TIMERS_H
#define PANELHOST_TESTS_FACILITY_HOST_DECK_TIMERS_H

#include <functional>
#include <utility>

#include "panelhost/core/host.h"
#include "panelhost/hyperdeck_emulator/deck_timers.h"

namespace panelhost_test {

class HostDeckTimers final : public panelhost::deckemu::DeckTimers {
public:
    explicit HostDeckTimers(panelhost::Host& host) : host_(host) {}
    Id after(std::chrono::milliseconds delay, std::function<void()> task) override {
        return host_.scheduleAfter(delay.count(), std::move(task));
    }
    void cancel(Id id) override { host_.cancel(id); }

private:
    panelhost::Host& host_;
};

}  // namespace panelhost_test

#endif
