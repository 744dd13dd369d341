// The real-deck driver against the deck emulator, in-process on loopback,
// both on the host's virtual clock: what a deck does of its own accord
// (recording, counting down, ejecting a card, refusing, hanging, turning a
// second client away, restarting) and how the driver follows it into the
// slot map.
#include "panelhost/facility/network_deck.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panelhost/hyperdeck_emulator/server.h"
#include "tests/panelhost/facility/deck_link_test_support.h"
#include "tests/panelhost/facility/host_deck_timers.h"

namespace panelhost_test {
namespace {

using panelhost::DeckOptions;
using panelhost::NetworkDeck;
using panelhost::deckemu::Server;
using panelhost::deckemu::ServerOptions;
namespace slots = panelhost::hyperdeck;

class NetworkDeckEmulatorTest : public DeckLinkTest {
protected:
    void SetUp() override {
        DeckLinkTest::SetUp();
        timers = std::make_unique<HostDeckTimers>(*host);
    }
    void TearDown() override {
        // The server's handlers refer to it: the io_context runs no more.
        DeckLinkTest::TearDown();
        if (server) server->stop();
        server.reset();
    }

    // The deck, its waits the host's; deck time passes only when a test
    // lets it (elapse) unless `countdown` is given.
    void startDeck(ServerOptions options = {}) {
        options.port = 0;
        options.timers = timers.get();
        options.countdownPeriod = std::chrono::milliseconds::zero();
        server = std::make_unique<Server>(io, options);
        port = server->start().port();
    }

    NetworkDeck& startAndSettle(DeckOptions options = {}) {
        if (!server) startDeck();
        NetworkDeck& driver = startRecorder(port, fastTiming(), std::move(options));
        EXPECT_TRUE(runUntil([&] { return settledUp(); })) << allNarration();
        return driver;
    }

    std::unique_ptr<HostDeckTimers> timers;
    std::unique_ptr<Server> server;
    uint16_t port = 0;
};

TEST_F(NetworkDeckEmulatorTest, PublishesTheDecksWholeState) {
    NetworkDeck& driver = startAndSettle();
    EXPECT_EQ(slot(slots::connectionSlot), "connected");
    EXPECT_EQ(slot(slots::speedSlot), "0");
    EXPECT_EQ(slot(slots::transportSlot), "preview");
    EXPECT_EQ(slot(slots::fileFormatSlot), "QuickTimeProResHQ");
    EXPECT_EQ(slot(slots::activeDiskSlot), "1");
    EXPECT_EQ(slot(slots::disk1MediaSlot), "mounted");
    EXPECT_EQ(slot(slots::disk1RemainingSlot), std::to_string(4 * 3600));
    EXPECT_EQ(slot(slots::disk2MediaSlot), "mounted");
    EXPECT_EQ(slot(slots::disk2RemainingSlot), std::to_string(3 * 3600));
    EXPECT_EQ(slot(slots::clipCountSlot), "0");
    EXPECT_EQ(host->slotValue(kDeckDevice, slots::watchdogSlot), "");
    EXPECT_EQ(driver.transport(), slots::Transport::preview);
    EXPECT_EQ(driver.summary(),
              "HyperDeck 101 at 127.0.0.1:" + std::to_string(port) +
                  ": connected (protocol 1.11), preview on disk 1; disk 1 mounted 14400 s, disk 2 mounted 10800 s; "
                  "0 clips");
    EXPECT_EQ(server->connectionCount(), 1u);
    // An hour of polls and pings on the deck's own watchdog: the link holds.
    runFor(3600 * 1000);
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected", "connected"}));
}

TEST_F(NetworkDeckEmulatorTest, RecordsAndStopsAsTheAutomaticWrites) {
    NetworkDeck& driver = startAndSettle();
    write(slots::recordSlot, "ZiD_Rot_2024-03-05T09-00-10");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record" && slot(slots::clipCountSlot) == "1"; }))
        << allNarration();
    EXPECT_EQ(driver.clipName(), "ZiD_Rot_2024-03-05T09-00-10");
    EXPECT_EQ(server->deck().slot(1).clips, (std::vector<std::string>{"ZiD_Rot_2024-03-05T09-00-10"}));

    server->elapse(5);  // the deck counts its record time down
    ASSERT_TRUE(runUntil([&] { return slot(slots::disk1RemainingSlot) == std::to_string(4 * 3600 - 5); }));

    write(slots::transportSlot, "stop");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "stopped"; }));
    EXPECT_EQ(changesOf(slots::transportSlot), (std::vector<std::string>{"preview", "record", "stopped"}));
    EXPECT_EQ(driver.clipCount(), 1);

    // A recording that fills its card stops, as the deck says.
    write(slots::recordSlot, "second");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }));
    server->elapse(4 * 3600);
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "stopped"; }));
    EXPECT_EQ(slot(slots::disk1RemainingSlot), "0");
    EXPECT_TRUE(runUntil([&] { return slot(slots::clipCountSlot) == "2"; }));
}

TEST_F(NetworkDeckEmulatorTest, TheDecksRefusalsAreNarratedAndNothingIsPublished) {
    struct Row {
        const char* why;
        std::function<void(panelhost::deckemu::DeckModel&, bool)> fault;
        const char* answer;
    };
    const Row rows[] = {
        {"a full disk", [](auto& deck, bool on) { deck.faults().diskFull = on; }, "104 disk full"},
        {"no disk", [](auto& deck, bool on) { deck.faults().noDisk = on; }, "105 no disk"},
        {"no input video", [](auto& deck, bool on) { deck.setNoInput(on); }, "110 no input"},
    };
    startAndSettle();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.fault(server->deck(), true);
        settle();  // whatever the fault itself notified
        changes.all.clear();
        write(slots::recordSlot, "Take");
        const std::string line = std::string("the deck refused record: name: Take: ") + row.answer;
        ASSERT_TRUE(runUntil([&] { return narrated(line); })) << allNarration();
        settle();
        EXPECT_TRUE(changes.all.empty()) << "the transport that stays as it was tells the automatic";
        row.fault(server->deck(), false);
        settle();
    }
    EXPECT_EQ(slot(slots::transportSlot), "preview");
    EXPECT_TRUE(connected());
}

// 2: remote control off, at the deck from the start or switched off later.
TEST_F(NetworkDeckEmulatorTest, RemoteControlOffIsTheConnectionsFailureUntilItIsOnAgain) {
    ServerOptions options;
    options.remoteOff = true;
    startDeck(options);
    startRecorder(port);
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "remote control disabled"; })) << allNarration();
    write(slots::recordSlot, "Take");
    ASSERT_TRUE(runUntil([&] { return narrated("the deck refused record: name: Take: 111 remote control disabled"); }));
    server->deck().setRemoteEnabled(true);  // someone at the deck
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    server->deck().setRemoteEnabled(false);
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "remote control disabled"; }));
    forgetRecorder();

    // Told to, the driver switches it on at connect.
    DeckOptions enable;
    enable.enableRemote = true;
    startAndSettle(enable);
    EXPECT_TRUE(server->deck().remoteEnabled());
    EXPECT_EQ(slot(slots::connectionSlot), "connected");
}

// 3: a deck of three slots that records on the third.
TEST_F(NetworkDeckEmulatorTest, ARecordingOnAThirdSlotIsShownAsMediaNotAsEmptyDisks) {
    ServerOptions options;
    options.slotCount = 3;
    startDeck(options);
    startAndSettle();
    server->deck().ejectCard(1);
    server->deck().ejectCard(2);
    ASSERT_TRUE(runUntil([&] { return slot(slots::activeDiskSlot) == "2" && slot(slots::disk1MediaSlot) == "empty"; }))
        << allNarration();
    EXPECT_EQ(server->deck().activeSlot(), 3);
    EXPECT_EQ(slot(slots::disk2MediaSlot), "mounted") << "slot 3, in disk 2's place";
    EXPECT_EQ(slot(slots::disk2RemainingSlot), std::to_string(2 * 3600));
    write(slots::recordSlot, "on slot 3");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }));
    EXPECT_EQ(server->deck().slot(3).clips, (std::vector<std::string>{"on slot 3"}));
    EXPECT_EQ(slot(slots::disk2MediaSlot), "mounted");
    EXPECT_TRUE(narrated("disk 2 shows slot 3 while it is active")) << allNarration();
}

// 4: the deck's 508s lost on the way: the answer to the record and the poll
// follow the transport all the same.
TEST_F(NetworkDeckEmulatorTest, LostNotificationsAreMadeUpForByThePoll) {
    startAndSettle();
    server->deck().faults().notificationsLost = true;
    write(slots::recordSlot, "unnotified");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }, 100)) << "asked once taken";
    server->elapse(4 * 3600);  // the card fills and the deck stops, telling nobody
    const int64_t stopped = clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "stopped"; }));
    EXPECT_LE(clock.nowMs() - stopped, fastTiming().pollMs);
}

TEST_F(NetworkDeckEmulatorTest, AnEjectedCardReadsEmptyWithNoTimeLeft) {
    startAndSettle();
    write(slots::recordSlot, "on card 1");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }));

    // The deck says only "empty": the time it had is gone with the card, the
    // recording on it stops and the other disk takes over.
    server->deck().ejectCard(1);
    ASSERT_TRUE(runUntil([&] { return slot(slots::disk1MediaSlot) == "empty"; }));
    EXPECT_EQ(slot(slots::disk1RemainingSlot), "0");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "stopped"; }));
    EXPECT_EQ(slot(slots::activeDiskSlot), "2");
    EXPECT_TRUE(runUntil([&] { return slot(slots::clipCountSlot) == "0"; })) << "disk 2 holds no clips";

    server->deck().insertCard(1);
    ASSERT_TRUE(runUntil([&] { return slot(slots::disk1MediaSlot) == "mounted"; }));
    EXPECT_EQ(slot(slots::disk1RemainingSlot), std::to_string(4 * 3600));
}

TEST_F(NetworkDeckEmulatorTest, LosesTheDeckAndFindsItAgain) {
    NetworkDeck& driver = startAndSettle();
    server->dropConnections();
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "disconnected"; }));
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    EXPECT_EQ(changesOf(slots::connectionSlot),
              (std::vector<std::string>{"disconnected", "connected", "disconnected", "reconnecting", "connected"}));
    EXPECT_TRUE(narrated("the deck closed the connection; next attempt in 40 ms")) << allNarration();

    // The fault drops the link for real, and holds it down until reconnected.
    changes.all.clear();
    ASSERT_TRUE(driver.disconnect());
    ASSERT_TRUE(runUntil([&] { return server->connectionCount() == 0; }));
    EXPECT_EQ(slot(slots::connectionSlot), "disconnected");
    EXPECT_NE(driver.summary().find("held disconnected"), std::string::npos) << driver.summary();
    ASSERT_TRUE(driver.reconnect());
    ASSERT_TRUE(runUntil([&] { return connected() && server->connectionCount() == 1; }));
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected", "reconnecting", "connected"}));
}

// 4 and 9: a deck that restarts while recording is found again within the
// longest wait, and what it now says is published, the same or not.
TEST_F(NetworkDeckEmulatorTest, ADeckThatRestartsIsFoundAgainAndPublishedAsItNowStands) {
    NetworkDeck& driver = startAndSettle();
    write(slots::recordSlot, "before");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }));
    server->setOffline(true);
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "reconnecting"; }));
    EXPECT_TRUE(driver.lastKnownSince().has_value());
    EXPECT_NE(driver.summary().find("last known when the link was lost at"), std::string::npos) << driver.summary();
    runFor(6000);
    server->deck().stop();  // it came back stopped
    server->setOffline(false);
    const int64_t back = clock.nowMs();
    const std::size_t before = changes.all.size();
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    EXPECT_LE(clock.nowMs() - back, fastTiming().longestRetryMs);
    EXPECT_EQ(slot(slots::transportSlot), "stopped");
    bool republished = false;
    for (std::size_t i = before; i < changes.all.size(); ++i) {
        republished = republished || changes.all[i].slot == slots::disk1MediaSlot;
    }
    EXPECT_TRUE(republished) << "an unchanged slot goes out again too";
    EXPECT_FALSE(driver.lastKnownSince().has_value());
}

TEST_F(NetworkDeckEmulatorTest, ARejectedClientTriesAgainUntilTheDeckIsFree) {
    startDeck();
    server->deck().faults().rejectSecondClient = true;
    asio::ip::tcp::socket other(io);
    other.connect(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port));
    ASSERT_TRUE(runUntil([&] { return server->connectionCount() == 1; }));

    startRecorder(port);
    ASSERT_TRUE(runUntil([&] { return narrationTimes("rejected the connection").size() >= 1 && server->commandsRead() == 0; }))
        << allNarration();
    runFor(2000);
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected"}));

    other.close();
    ASSERT_TRUE(runUntil([&] { return settledUp(); })) << allNarration();
    EXPECT_EQ(server->connectionCount(), 1u);
}

TEST_F(NetworkDeckEmulatorTest, AHangingDeckIsLostAndFoundWhenItAnswersAgain) {
    startAndSettle();
    server->deck().faults().silent = true;
    const int64_t hung = clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "disconnected"; })) << allNarration();
    EXPECT_GE(clock.nowMs() - hung, 400 - 200) << "not before the silence time";
    EXPECT_TRUE(narrated("unanswered for 400 ms") || narrated("silent for 400 ms")) << allNarration();

    server->deck().faults().silent = false;
    ASSERT_TRUE(runUntil([&] { return connected(); })) << allNarration();
    EXPECT_EQ(slot(slots::transportSlot), "preview");
}

}  // namespace
}  // namespace panelhost_test
