// A whole facility with an emulated deck, in virtual time: the example
// facility's automatic loaded as a panel host runs it (a RunSession on a
// virtual clock), its recorder instance the real-deck driver, and the deck
// emulator in the same process on loopback, its waits tasks of the same
// host (HostDeckTimers), so that both sides share the clock. Each wait
// serves the sockets at every moment and moves the clock on to the next
// thing due: minutes of a transmission take milliseconds and every run is
// the same.
#ifndef PANELHOST_TESTS_FACILITY_VIRTUAL_DECK_FACILITY_H
#define PANELHOST_TESTS_FACILITY_VIRTUAL_DECK_FACILITY_H

#include <asio.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "panelhost/core/clock.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/hyperdeck_emulator/server.h"
#include "panelhost/scenario/calendar_time.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scratch_facility.h"
#include "tests/panelhost/facility/host_deck_timers.h"

namespace panelhost_test {

class VirtualDeckFacility {
public:
    // The example facility's hyperdeck_1 is the emulated deck; `deck` and
    // `timing` as given (the port, the timers and the countdown are its own:
    // deck time passes only by elapse()).
    explicit VirtualDeckFacility(const std::string& pluginPath, panelhost::deckemu::ServerOptions deck = {},
                                 panelhost::DeckTiming timing = {})
        : session_(clock_, panelhost::session::SessionSettings{pluginPath, scratch_.dir(), {}}),
          timers_(session_.host()) {
        deck.port = 0;
        deck.timers = &timers_;
        deck.countdownPeriod = std::chrono::milliseconds::zero();
        server_ = std::make_unique<panelhost::deckemu::Server>(io_, deck);
        port_ = server_->start().port();
        panelhost::FacilitySettings settings;
        settings.io = &io_;
        settings.deckAddresses = {{"hyperdeck_1", "127.0.0.1:" + std::to_string(port_)}};
        settings.deckTiming = timing;
        settings.clockText = [this] {
            return panelhost::scenario::clockText(session_.settings().calendar, clock_.nowMs());
        };
        session_.facility().reset(settings);
    }
    ~VirtualDeckFacility() {
        server_->stop();
        server_.reset();
    }
    VirtualDeckFacility(const VirtualDeckFacility&) = delete;
    VirtualDeckFacility& operator=(const VirtualDeckFacility&) = delete;

    // The recorder connects; the automatic is loaded and given its instance.
    void start() {
        session_.facility().start();
        perform("load");
        perform("instance studio1_rot");
    }
    // One action of the scenario language ("studio 2", "fault disconnect").
    void perform(const std::string& command) {
        const panelhost::scenario::Step step = panelhost::scenario::parseCommand(command);
        std::ostringstream out;
        session_.perform(std::get<panelhost::scenario::Action>(step.what), out);
    }

    // Runs every socket handler that is ready and every task due now.
    void settle() {
        int quiet = 0;
        for (int round = 0; round < 100000 && quiet < 3; ++round) {
            io_.restart();
            const std::size_t ran = io_.poll();
            session_.host().runDue();
            quiet = ran == 0 ? quiet + 1 : 0;
        }
    }
    // Moves the clock on, event by event, serving the sockets at every
    // moment, until `done` holds (checked at every moment); false when
    // `limitMs` of the clock passed first.
    bool runUntil(const std::function<bool()>& done, int64_t limitMs) {
        const int64_t deadline = clock_.nowMs() + limitMs;
        settle();
        while (!done()) {
            const int64_t now = clock_.nowMs();
            if (now >= deadline) return false;
            const std::optional<int64_t> due = session_.host().nextDueMs();
            const int64_t to = due && *due < deadline ? std::max(*due, now) : deadline;
            session_.host().runFor(to - now);
            settle();
        }
        return true;
    }
    void runFor(int64_t ms) {
        runUntil([] { return false; }, ms);
    }

    panelhost::session::RunSession& session() { return session_; }
    panelhost::Host& host() { return session_.host(); }
    panelhost::deckemu::Server& deck() { return *server_; }
    panelhost::VirtualClock& clock() { return clock_; }
    uint16_t port() const { return port_; }

private:
    asio::io_context io_;
    panelhost::VirtualClock clock_;
    panelhost::session::ScratchFacility scratch_{panelhost::exampleFacilityDir()};
    panelhost::session::RunSession session_;
    HostDeckTimers timers_;
    std::unique_ptr<panelhost::deckemu::Server> server_;
    uint16_t port_ = 0;
};

}  // namespace panelhost_test

#endif
