// The emulated deck on the network: listens, accepts clients (each a
// Session), owns the deck model, hands its notifications to the clients
// that asked for them, and counts the record time down on a timer.
//
// Time: every wait (the countdown, each client's watchdog) goes through
// DeckTimers (deck_timers.h): the io_context's steady timers unless the
// options name others, such as a panel host's tasks on a virtual clock
// shared with the deck's client.
//
// Everything runs on the io_context given; call the server only from that
// context's thread (or before it runs, or between runs, as tests do). Its
// handlers refer to it: once it is destroyed, the io_context must not run
// again (destroying the io_context after it is fine).
#ifndef PANELHOST_HYPERDECK_EMULATOR_SERVER_H
#define PANELHOST_HYPERDECK_EMULATOR_SERVER_H

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/hyperdeck_emulator/deck_model.h"
#include "panelhost/hyperdeck_emulator/deck_timers.h"

namespace panelhost {
namespace deckemu {

class Session;

struct ServerOptions {
    std::string listenAddress = "127.0.0.1";
    uint16_t port = 9993;  // 0: any free port
    // How long a second of a watchdog period lasts (tests shorten it).
    std::chrono::milliseconds watchdogSecond = std::chrono::seconds(1);
    // The record-time countdown: every period, this many deck seconds pass.
    // A zero period runs no timer; time then passes only by elapse().
    std::chrono::milliseconds countdownPeriod = std::chrono::seconds(1);
    int64_t secondsPerTick = 1;
    // The deck's slots, 1 to maxSlotCount.
    int slotCount = 2;
    // Remote control off from the start, as a deck whose switch is set so.
    bool remoteOff = false;
    // Whose waits these are; null: the io_context's steady timers. Not
    // owned; must outlive the server.
    DeckTimers* timers = nullptr;
    // One line per event (connections, faults, closes); no line end.
    std::function<void(const std::string&)> log;
    bool logTraffic = false;  // every command and reply as well
};

class Server {
public:
    Server(asio::io_context& io, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts accepting; throws std::system_error when it cannot.
    asio::ip::tcp::endpoint start();
    // Stops accepting and the countdown, and closes every connection.
    void stop();

    // The deck, its faults among it. Notifications of what the caller
    // changes go out at once.
    DeckModel& deck() { return deck_; }
    // Lets deck seconds pass, as the countdown timer does.
    void elapse(int64_t seconds) { deck_.elapse(seconds); }
    // Closes every client connection at once, without a word.
    void dropConnections();
    // Off line: every connection closed and nothing listening (a client's
    // connect is refused), as a deck that restarts or lost its cable;
    // back on line it listens at the same address again. Throws
    // std::system_error when it cannot listen there again.
    void setOffline(bool offline);
    bool offline() const { return offline_; }

    std::size_t connectionCount() const;  // accepted clients still open
    uint64_t commandsRead() const { return commandsRead_; }  // read, answered or not

private:
    friend class Session;

    void listen();
    void acceptNext();
    void countdownNext();
    DeckTimers& timers() { return *timers_; }
    void onNotification(const Notification& notification);
    // Notifications that a command causes go out after its reply.
    void beginCommand() { ++commandDepth_; }
    void endCommand();
    void sessionClosed(int id);
    void log(const std::string& line) const;

    ServerOptions options_;
    asio::ip::tcp::acceptor acceptor_;
    std::unique_ptr<SteadyDeckTimers> ownTimers_;
    DeckTimers* timers_;
    std::optional<DeckTimers::Id> countdown_;
    std::optional<DeckTimers::Id> acceptRetry_;
    asio::ip::tcp::endpoint bound_;
    DeckModel deck_;
    std::map<int, std::shared_ptr<Session>> sessions_;
    int lastId_ = 0;
    int commandDepth_ = 0;
    std::vector<Notification> pending_;
    uint64_t commandsRead_ = 0;
    bool running_ = false;
    bool offline_ = false;
};

}  // namespace deckemu
}  // namespace panelhost

#endif
