// The network deck's link to its deck: the TCP connection, its attempts
// and the waits between them, its reading and writing, and the one task
// that wakes it (the back-off wait, the deadline of connecting and greeting,
// then whatever the deck asks for: its keep-alive and poll). What is said
// over the link is its owner's (network_deck.h): the link hands over every
// response it reads, framed by its code (block_reader.h), and reports every
// failure for its owner to decide about.
//
// Attempts: connectAfter() connects after a wait; an address needs no name
// lookup. A connection counts as failed (Events::onFailed) when it cannot be
// made, when connecting and the greeting take longer than connectTimeoutMs,
// when the socket closes or fails, and when the deck sends what cannot be
// read (an overlong line, a line that is no reply, a block without its
// blank line). After a failure retryAfter() narrates the loss (the same loss
// again within a minute only once, with the count, and its next attempt is
// not announced either) and waits from the RetrySchedule: firstRetryMs,
// doubled after every attempt up to longestRetryMs, each wait shortened by
// up to the jitter; afresh from the first only for a link proven stable.
//
// Time: every wait is a task of the Host (Host::scheduleAfter), on its
// clock, never the machine's own.
//
// Threads: handlers of the io_context and tasks of the Host, both on the
// host's thread, and calls made on that thread. Nothing blocks. The Host,
// the io_context and the owner's Events must outlive the link. Its
// destructor closes the socket and cancels its task; handlers still queued
// find the link's connection dropped and do nothing.
#ifndef PANELHOST_FACILITY_DECK_LINK_H
#define PANELHOST_FACILITY_DECK_LINK_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "panelhost/core/host.h"
#include "panelhost/facility/deck_address.h"
#include "panelhost/facility/retry_schedule.h"
#include "panelhost/hyperdeck/message.h"

// Named only: the header stays free of Asio's own (which on Windows want
// the system version chosen before they are read); deck_link.cpp has them.
namespace asio {
class io_context;
}

namespace panelhost {

class DeckLink {
public:
    // What the link tells its owner, each from a handler or task on the
    // host's thread. Any of them may close the link or start another attempt.
    class Events {
    public:
        virtual ~Events() = default;
        // An attempt to connect begins (before it is narrated).
        virtual void onAttempt() = 0;
        // A response the deck sent, once connected.
        virtual void onResponse(const deckwire::Response& response) = 0;
        // Every response of one read was handed over, and the link still stands.
        virtual void afterReading() = 0;
        // The wait set by wakeBy() ended, on a greeted link.
        virtual void onWake() = 0;
        // The link failed, in these words; it is closed already.
        virtual void onFailed(const std::string& why) = 0;
        virtual void narrate(const std::string& line) = 0;
    };

    struct Timing {
        int64_t firstRetryMs = 1000;
        int64_t longestRetryMs = 3000;
        int retryJitterPercent = 20;
        uint32_t retrySeed = 0;  // every deck its own jitter, the same from run to run
        int64_t connectTimeoutMs = 3000;
    };

    // closed: no connection and none to come (never started, closed, or a
    // failure the owner has not answered yet); waiting: for the next
    // attempt; connecting: name lookup and connect; greeting: connected, the
    // greeting not yet taken; greeted: the owner took the greeting.
    enum class State { closed, waiting, connecting, greeting, greeted };

    DeckLink(Host& host, asio::io_context& io, DeckAddress address, Timing timing, Events& events);
    ~DeckLink();
    DeckLink(const DeckLink&) = delete;
    DeckLink& operator=(const DeckLink&) = delete;

    State state() const;
    const DeckAddress& address() const { return address_; }

    // Drops any connection and connects after `delayMs` (at once for 0 or less).
    void connectAfter(int64_t delayMs);
    // Connects again at once, the back-off from its first wait, announced.
    void reconnectNow();
    // After a failure: narrates it, and connects again after the back-off's
    // next wait (from its first for a link `proven` stable).
    void retryAfter(const std::string& why, bool proven);
    // Drops the connection, and no attempt follows.
    void close();

    // The deck greeted: the deadline of connecting is over.
    void greeted();
    // Sends, after what is already being sent (greeting and greeted only).
    void write(std::string bytes);
    // Wakes the owner (Events::onWake) at `atMs` at the latest (greeted only).
    void wakeBy(int64_t atMs);
    // When the deck last sent anything (or the connection was made).
    int64_t lastReceivedMs() const { return lastReceivedMs_; }

private:
    struct Connection;  // one attempt's socket, task and buffers (deck_link.cpp)

    template <typename Work>
    void guarded(Work&& work) noexcept;
    void startConnect();
    template <typename Endpoints>
    void onResolved(Connection& connection, const std::error_code& error, const Endpoints& endpoints);
    void onConnected(Connection& connection, const std::error_code& error);
    void startRead(Connection& connection);
    void onRead(Connection& connection, const std::error_code& error, std::size_t bytes);
    void startWrite(Connection& connection);
    void onWritten(Connection& connection, const std::error_code& error);
    void armTimer(Connection& connection, int64_t atMs);
    void onTimer(Connection& connection);
    void fail(const std::string& why);
    void narrateLoss(const std::string& why, int64_t delayMs);
    int64_t now() const { return host_.clock().nowMs(); }

    Host& host_;
    asio::io_context& io_;
    const DeckAddress address_;
    const Timing timing_;
    Events& events_;
    RetrySchedule retry_;
    std::shared_ptr<Connection> connection_;
    int64_t lastReceivedMs_ = 0;

    // The last loss: why and when it was narrated, for the quiet minute.
    std::string lastLoss_;
    int64_t lastLossNarratedMs_ = 0;
    int lossesUntold_ = 0;
    bool quietAttempt_ = false;  // the loss before this attempt was not narrated
};

}  // namespace panelhost

#endif
