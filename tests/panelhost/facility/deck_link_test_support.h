// What the real-deck driver's tests share: a host on a virtual clock, an
// io_context that the driver and the decks it talks to run on, a wait that
// serves the sockets and moves the clock from one due task to the next
// until a condition holds (so that back-off, watchdog, ping and poll take
// no real time), and a scripted deck: a plain acceptor on loopback that
// records every command line and answers with exactly the bytes a test
// gives it, in the pieces it gives.
#ifndef PANELHOST_TESTS_FACILITY_DECK_LINK_TEST_SUPPORT_H
#define PANELHOST_TESTS_FACILITY_DECK_LINK_TEST_SUPPORT_H

#include <asio.hpp>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/network_deck.h"
#include "panelhost/hyperdeck/line_framer.h"
#include "tests/panelhost/facility/facility_test_support.h"
#include "tests/testkit/scratch.h"

namespace panelhost_test {

constexpr int32_t kDeckDevice = 101;

// Short, to keep the narration readable; in virtual time any would do.
inline panelhost::DeckTiming fastTiming() {
    panelhost::DeckTiming timing;
    timing.firstRetryMs = 40;
    timing.longestRetryMs = 160;
    timing.retryJitterPercent = 0;
    timing.stableMs = 1000;
    timing.pollMs = 300;
    timing.watchdogSeconds = 1;
    timing.connectTimeoutMs = 500;
    timing.silenceMs = 400;
    return timing;
}

// The replies of a deck with two slots, slot 1 mounted (four hours), slot 2
// empty, stopped, two clips, remote control on; "" for a command it does
// not know here.
inline std::string standardAnswer(const std::string& line) {
    if (line.rfind("watchdog", 0) == 0 || line.rfind("notify", 0) == 0 || line == "ping" ||
        line.rfind("remote: ", 0) == 0) {
        return "200 ok\r\n";
    }
    if (line == "remote") return "210 remote info:\r\nenabled: true\r\noverride: false\r\n\r\n";
    if (line == "device info") {
        return "204 device info:\r\nprotocol version: 1.11\r\nmodel: Scripted\r\nslot count: 2\r\n\r\n";
    }
    if (line == "transport info") {
        return "208 transport info:\r\nstatus: stopped\r\nspeed: 0\r\nslot id: 1\r\nclip id: 2\r\n"
               "display timecode: 00:00:00:00\r\ntimecode: 00:00:00:00\r\nvideo format: 1080i50\r\nloop: false\r\n\r\n";
    }
    if (line == "slot info: slot id: 1") {
        return "202 slot info:\r\nslot id: 1\r\nstatus: mounted\r\nvolume name: Card A\r\nrecording time: 14400\r\n"
               "video format: 1080i50\r\n\r\n";
    }
    if (line == "slot info: slot id: 2") {
        return "202 slot info:\r\nslot id: 2\r\nstatus: empty\r\nvolume name: \r\nrecording time: 0\r\n"
               "video format: 1080i50\r\n\r\n";
    }
    if (line == "clips count") return "214 clips count:\r\nclip count: 2\r\n\r\n";
    if (line == "configuration") {
        return "211 configuration:\r\naudio input: embedded\r\nvideo input: SDI\r\nfile format: QuickTimeProResHQ\r\n\r\n";
    }
    return "";
}

inline const std::string kGreeting = "500 connection info:\r\nprotocol version: 1.11\r\nmodel: Scripted\r\n\r\n";

// What the driver sends on a new link to a deck of two slots, in order.
inline const std::vector<std::string> kSetUp = {
    "watchdog: period: 1",
    "notify: transport: true slot: true remote: true configuration: true",
    "remote",
    "device info",
    "transport info",
    "slot info: slot id: 1",
    "slot info: slot id: 2",
    "clips count",
    "configuration",
};

// A deck of the test's own making. Each connection's lines are recorded in
// `received` (all connections, in order) and answered by `answer`, unless
// `answering` is off; send() writes to the newest connection, synchronously
// (loopback takes it at once). Times are the clock's.
class ScriptedDeck {
public:
    ScriptedDeck(asio::io_context& io, const panelhost::Clock& clock, uint16_t port = 0)
        : io_(io), clock_(clock), acceptor_(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port)) {
        acceptNext();
    }
    ~ScriptedDeck() { closeAll(); }

    uint16_t port() const { return acceptor_.local_endpoint().port(); }

    std::string greeting = kGreeting;  // sent on every accepted connection; "" for none
    bool answering = true;
    std::function<std::string(const std::string&)> answer = standardAnswer;
    // Called for every accepted connection once the greeting is out.
    std::function<void()> onAccept;

    std::vector<std::string> received;
    int accepted = 0;
    std::vector<int64_t> acceptedAt;

    void send(const std::string& bytes) {
        if (connections_.empty()) return;
        std::error_code ignored;
        asio::write(connections_.back()->socket, asio::buffer(bytes), ignored);
    }
    // The deck closes every connection (the client sees the end of the stream).
    void closeAll() {
        for (const std::shared_ptr<Connection>& connection : connections_) {
            std::error_code ignored;
            connection->socket.close(ignored);
        }
        connections_.clear();
    }
    void stopListening() {
        std::error_code ignored;
        acceptor_.close(ignored);
    }
    std::size_t open() const { return connections_.size(); }
    // How often a command line came, on every connection.
    long count(const std::string& line) const {
        long n = 0;
        for (const std::string& got : received) n += got == line;
        return n;
    }

private:
    struct Connection {
        explicit Connection(asio::io_context& io) : socket(io) {}
        asio::ip::tcp::socket socket;
        panelhost::deckwire::LineFramer framer;
        std::array<char, 1024> input{};
    };

    void acceptNext() {
        auto connection = std::make_shared<Connection>(io_);
        acceptor_.async_accept(connection->socket, [this, connection](const std::error_code& error) {
            if (error) return;
            ++accepted;
            acceptedAt.push_back(clock_.nowMs());
            std::error_code ignored;
            connection->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            connections_.push_back(connection);
            if (!greeting.empty()) asio::write(connection->socket, asio::buffer(greeting), ignored);
            if (onAccept) onAccept();
            read(connection);
            acceptNext();
        });
    }

    void read(const std::shared_ptr<Connection>& connection) {
        connection->socket.async_read_some(
            asio::buffer(connection->input), [this, connection](const std::error_code& error, std::size_t bytes) {
                if (error) return;
                std::vector<panelhost::deckwire::LineFramer::Line> lines;
                connection->framer.feed(std::string_view(connection->input.data(), bytes), lines);
                for (const auto& line : lines) {
                    received.push_back(line.text);
                    if (!answering) continue;
                    const std::string reply = answer(line.text);
                    std::error_code ignored;
                    if (!reply.empty()) asio::write(connection->socket, asio::buffer(reply), ignored);
                }
                read(connection);
            });
    }

    asio::io_context& io_;
    const panelhost::Clock& clock_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<std::shared_ptr<Connection>> connections_;
};

// A host on a virtual clock over an empty facility folder, the io_context,
// and the recorder under test with its narration (stamped with the clock)
// and every slot change.
class DeckLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.path().empty());
        ASSERT_TRUE(root.makeFolder("facility"));
        panelhost::HostSettings settings;
        settings.facilityDir = root / "facility";
        settings.keepLocalTimeInStep = false;
        host = std::make_unique<panelhost::Host>(clock, settings);
        host->addObserver(changes);
    }
    void TearDown() override {
        recorder.reset();
        host->removeObserver(changes);
    }

    panelhost::NetworkDeck& startRecorder(uint16_t port, panelhost::DeckTiming timing = fastTiming(),
                                          panelhost::DeckOptions options = {}, int32_t offset = 0) {
        recorder = std::make_unique<panelhost::NetworkDeck>(*host, io, kDeckDevice, offset,
                                                             panelhost::DeckAddress{"127.0.0.1", port}, timing,
                                                             std::move(options));
        recorder->setNarrator([this](const std::string& line) { narration.push_back({clock.nowMs(), line}); });
        recorder->start();
        return *recorder;
    }

    // For a table of cases: the recorder gone and its slots empty again, so
    // that the next one starts as the first did.
    void forgetRecorder() {
        recorder.reset();
        for (int32_t relative = panelhost::hyperdeck::firstStatusSlot;
             relative <= panelhost::hyperdeck::lastRelativeSlot; ++relative) {
            host->publish(kDeckDevice, relative, "");
        }
        narration.clear();
        changes.all.clear();
    }

    // Runs every handler that is ready and every task due now, until none is.
    void settle() {
        int quiet = 0;
        for (int round = 0; round < 100000 && quiet < 3; ++round) {
            io.restart();
            const std::size_t ran = io.poll();
            host->runDue();
            quiet = ran == 0 ? quiet + 1 : 0;
        }
    }
    // Serves the sockets at every moment and moves the clock on to the next
    // due task, until `done` holds; false when `limitMs` of the clock passed
    // first.
    bool runUntil(const std::function<bool()>& done, int64_t limitMs = 5000) {
        const int64_t deadline = clock.nowMs() + limitMs;
        settle();
        while (!done()) {
            const int64_t now = clock.nowMs();
            if (now >= deadline) return false;
            const std::optional<int64_t> due = host->nextDueMs();
            const int64_t to = due && *due < deadline ? std::max(*due, now) : deadline;
            host->runFor(to - now);
            settle();
        }
        return true;
    }
    // Runs everything for a while, to show that something does not happen.
    void runFor(int64_t ms) {
        runUntil([] { return false; }, ms);
    }
    bool connected() const { return slot(panelhost::hyperdeck::connectionSlot) == "connected"; }
    // Connected, and every query of the connection answered.
    bool settledUp() const { return connected() && !slot(panelhost::hyperdeck::fileFormatSlot).empty(); }

    std::string slot(int32_t relative, int32_t offset = 0) const {
        return host->slotValue(kDeckDevice, offset + relative);
    }
    std::vector<std::string> changesOf(int32_t relative, int32_t offset = 0) const {
        return changes.of(kDeckDevice, offset + relative);
    }
    void write(int32_t relative, const std::string& value, int32_t offset = 0) {
        recorder->onWrite(*host, kDeckDevice, offset + relative, value, false);
    }
    bool narrated(const std::string& part) const { return narrationTime(part).has_value(); }
    // When a line holding `part` was first narrated, on the clock.
    std::optional<int64_t> narrationTime(const std::string& part, std::size_t from = 0) const {
        for (std::size_t i = from; i < narration.size(); ++i) {
            if (narration[i].second.find(part) != std::string::npos) return narration[i].first;
        }
        return std::nullopt;
    }
    std::vector<int64_t> narrationTimes(const std::string& part) const {
        std::vector<int64_t> times;
        for (const auto& line : narration) {
            if (line.second.find(part) != std::string::npos) times.push_back(line.first);
        }
        return times;
    }
    std::string allNarration() const {
        std::string text;
        for (const auto& line : narration) text += std::to_string(line.first) + " ms " + line.second + "\n";
        return text;
    }

    // Destroyed in reverse: the recorder first, the io_context last.
    asio::io_context io;
    scratch::Folder root;
    panelhost::VirtualClock clock;
    SlotChanges changes;
    std::unique_ptr<panelhost::Host> host;
    std::vector<std::pair<int64_t, std::string>> narration;
    std::unique_ptr<panelhost::NetworkDeck> recorder;
};

}  // namespace panelhost_test

#endif
