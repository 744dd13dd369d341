// The real-deck driver against a scripted deck on loopback: the bytes on
// the wire in both directions, cut and timed as the test chooses. What a
// deck does of its own accord (recording, ejecting, refusing) is in
// deck_recorder_emulator_test.cpp.
#include "panelhost/facility/deck_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/panelhost/facility/deck_link_test_support.h"

namespace panelhost_test {
namespace {

using panelhost::DeckRecorder;
using panelhost::DeckTiming;
namespace slots = panelhost::hyperdeck;

// The commands the driver sends after every greeting, in this order. Tests pair them by index with
// the deck's replies, and cut this many off the front of what was received to see the later
// commands. A change in the driver's set-up has to be made here too.
const std::vector<std::string> kSetUp = {
    "watchdog: period: 1",
    "notify: transport: true slot: true remote: true configuration: true",
    "transport info",
    "slot info: slot id: 1",
    "slot info: slot id: 2",
    "clips count",
    "configuration",
};

// The commands a deck received, pings left out (they go out whenever the
// link is idle long enough).
std::vector<std::string> withoutPings(const std::vector<std::string>& lines) {
    std::vector<std::string> commands;
    for (const std::string& line : lines) {
        if (line != "ping") commands.push_back(line);
    }
    return commands;
}

// Binding to port 0 makes the system pick the number. A test can first watch connections fail
// there and later put a ScriptedDeck on the same port.
uint16_t freePort(asio::io_context& io) {
    asio::ip::tcp::acceptor probe(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return probe.local_endpoint().port();  // closed again on return: connecting there is refused
}

class DeckRecorderTest : public DeckLinkTest {
protected:
    // What the slots hold once every set-up command got its standardAnswer. Disk 2 is empty there
    // and has to read 0 seconds. The checks are EXPECTs, so one wrong slot does not hide the
    // others.
    void expectStandardDeck() {
        EXPECT_EQ(slot(slots::connectionSlot), "connected");
        EXPECT_EQ(slot(slots::speedSlot), "0");
        EXPECT_EQ(slot(slots::transportSlot), "stopped");
        EXPECT_EQ(slot(slots::fileFormatSlot), "QuickTimeProResHQ");
        EXPECT_EQ(slot(slots::activeDiskSlot), "1");
        EXPECT_EQ(slot(slots::disk1MediaSlot), "mounted");
        EXPECT_EQ(slot(slots::disk1RemainingSlot), "14400");
        EXPECT_EQ(slot(slots::disk2MediaSlot), "empty");
        EXPECT_EQ(slot(slots::disk2RemainingSlot), "0");
        EXPECT_EQ(slot(slots::clipCountSlot), "2");
        EXPECT_EQ(host->slotValue(kDeckDevice, slots::watchdogSlot), "");
    }
};

TEST_F(DeckRecorderTest, ConnectedOnlyOnTheGreetingThenOneCommandAtATime) {
    ScriptedDeck deck(io);
    // An empty greeting and no automatic answers leave every byte from the deck to the test, which
    // can then stop between any two steps.
    deck.greeting = "";
    deck.answering = false;
    startRecorder(deck.port());
    EXPECT_EQ(slot(slots::connectionSlot), "disconnected");
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 1; }));
    // Lets the link go quiet with the socket open, so a driver that took the accept for a
    // connection, or spoke first, would be caught by the next two checks.
    settle();
    EXPECT_EQ(slot(slots::connectionSlot), "disconnected") << "a socket is not yet a deck";
    EXPECT_TRUE(deck.received.empty()) << "nothing goes out before the greeting";

    deck.send(kGreeting);
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    // Each round waits for command i, settles to see that no further one follows, and only then
    // answers. It is the answer that releases the next command.
    for (std::size_t i = 0; i < kSetUp.size(); ++i) {
        ASSERT_TRUE(runUntil([&] { return deck.received.size() > i; })) << kSetUp[i];
        settle();
        ASSERT_EQ(deck.received.size(), i + 1) << "only one command waits for its reply";
        EXPECT_EQ(deck.received[i], kSetUp[i]);
        // Index 2 is "transport info". The notification says "record" and the reply right behind
        // it "stopped". If the driver took the 508 block for the reply, the real reply would be
        // left over with no command to answer.
        if (i == 2) {
            // A notification may come between a command and its reply.
            deck.send("508 transport info:\r\nstatus: record\r\nspeed: 0\r\n\r\n" + standardAnswer(kSetUp[i]));
        } else {
            deck.send(standardAnswer(kSetUp[i]));
        }
    }
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    expectStandardDeck();
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected", "connected"}));
    // Both blocks took effect in the order they came: the notification was applied at once, then
    // the reply replaced it.
    EXPECT_EQ(changesOf(slots::transportSlot), (std::vector<std::string>{"record", "stopped"}));
    EXPECT_EQ(changesOf(slots::disk1RemainingSlot), (std::vector<std::string>{"14400"})) << "published once";
    // The early notification added no command of its own: the list is exactly the seven set-up
    // commands, with none asked twice.
    EXPECT_EQ(withoutPings(deck.received), kSetUp) << "the follow-up query was the one already waiting";
    EXPECT_TRUE(narrated("HyperDeck 101 at 127.0.0.1:" + std::to_string(deck.port()) +
                         ": connected (protocol version 1.11, model Scripted)"))
        << allNarration();
}

TEST_F(DeckRecorderTest, ReadsTheStreamHoweverItIsCut) {
    // The whole session in advance, the greeting and then the seven replies in the order of
    // kSetUp. The driver asks in that same order, so each reply meets its own command.
    std::string conversation = kGreeting;
    for (const std::string& command : kSetUp) conversation += standardAnswer(command);
    std::string lineFeedsOnly;
    for (char c : conversation) {
        if (c != '\r') lineFeedsOnly += c;
    }
    struct Row {
        const char* why;
        std::string bytes;
        bool byteAtATime;
    };
    // In the first two rows replies can arrive before their commands were sent. The driver must
    // work through them one by one, each for the command it has issued by then, and not treat them
    // as replies to nothing.
    const Row rows[] = {
        {"every reply in one read, ahead of its command", conversation, false},
        {"LF alone ends a line", lineFeedsOnly, false},
        {"every byte a read of its own", conversation, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedDeck deck(io);
        deck.greeting = "";
        deck.answering = false;
        startRecorder(deck.port());
        ASSERT_TRUE(runUntil([&] { return deck.accepted == 1; }));
        if (row.byteAtATime) {
            for (char c : row.bytes) {
                deck.send(std::string(1, c));
                // Without a pause after each byte, several could collect in the socket and arrive
                // in one read, and the row would no longer test single bytes.
                settle();
            }
        } else {
            deck.send(row.bytes);
        }
        ASSERT_TRUE(runUntil([&] { return settledUp(); })) << allNarration();
        expectStandardDeck();
        // As the replies were sent in advance, the driver can be settled before its last commands
        // have reached the deck. The comparison has to wait for them.
        ASSERT_TRUE(runUntil([&] { return withoutPings(deck.received).size() >= kSetUp.size(); }));
        EXPECT_EQ(withoutPings(deck.received), kSetUp);
        // The recorder goes before this row's deck leaves scope, and the next row starts with a
        // new driver and a new deck.
        forgetRecorder();
    }
}

TEST_F(DeckRecorderTest, PartialNotificationsMergeWhatTheyCarry) {
    // The answers below read these two strings by reference on every query, so changing a string
    // changes what the deck says from then on. They are declared before the deck so that they
    // outlive it.
    std::string transport = "status: stopped\r\nspeed: 0\r\nslot id: 1\r\nloop: false\r\n";
    std::string clipCount = "2";
    ScriptedDeck deck(io);
    deck.answer = [&](const std::string& line) {
        if (line == "transport info") return "208 transport info:\r\n" + transport + "\r\n";
        if (line == "clips count") return "214 clips count:\r\nclip count: " + clipCount + "\r\n\r\n";
        return standardAnswer(line);
    };
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));

    // Only the status: the speed comes from the query it calls for.
    transport = "status: play\r\nspeed: 100\r\nslot id: 1\r\nloop: false\r\n";
    deck.send("508 transport info:\r\nstatus: play\r\n\r\n");
    ASSERT_TRUE(runUntil([&] { return slot(slots::speedSlot) == "100"; }));
    EXPECT_EQ(slot(slots::transportSlot), "play");
    EXPECT_EQ(changesOf(slots::transportSlot), (std::vector<std::string>{"stopped", "play"}));

    // Only the loop flag; only the active disk, under the other name.
    deck.send("508 transport info:\r\nloop: true\r\n\r\n508 transport info:\r\nactive slot: 2\r\n\r\n");
    ASSERT_TRUE(runUntil([&] { return slot(slots::activeDiskSlot) == "2"; }));
    EXPECT_EQ(slot(slots::transportSlot), "playloop");
    EXPECT_EQ(slot(slots::speedSlot), "100");

    // A card ejected: no record time in the notification, none left.
    clipCount = "0";
    deck.send("502 slot info:\r\nslot id: 1\r\nstatus: empty\r\n\r\n");
    ASSERT_TRUE(runUntil([&] { return slot(slots::clipCountSlot) == "0"; }));
    EXPECT_EQ(slot(slots::disk1MediaSlot), "empty");
    EXPECT_EQ(slot(slots::disk1RemainingSlot), "0");

    // Back in, again without the time: asked for.
    deck.send("502 slot info:\r\nslot id: 1\r\nstatus: mounted\r\n\r\n");
    // The notification had no time and the old one was given up with the card, so the 14400
    // seconds can only come from a fresh "slot info" query.
    ASSERT_TRUE(runUntil([&] { return slot(slots::disk1RemainingSlot) == "14400"; }));
    EXPECT_EQ(slot(slots::disk1MediaSlot), "mounted");
    // No other value appears between the ejection and the answer.
    EXPECT_EQ(changesOf(slots::disk1RemainingSlot), (std::vector<std::string>{"14400", "0", "14400"}));
}

// After input it cannot make sense of, the driver no longer knows which reply belongs to which
// command. It drops the link and begins again with a greeting and the full set-up.
TEST_F(DeckRecorderTest, UnreadableInputDropsTheLinkAndItConnectsAgain) {
    struct Row {
        const char* why;
        std::string bytes;
        const char* narrated;
    };
    // The 5000 characters pass the limit of 4096 with no line end in sight, so the driver must
    // give up without waiting for one. "200 ok" is sent twice because a ping may be in flight and
    // would rightly take the first; the second then answers nothing.
    const Row rows[] = {
        {"a line without end", std::string(5000, 'x'), "a line longer than 4096 characters"},
        {"a line that is no reply", "hello deck\r\n", "\"hello deck\", which is no reply"},
        {"a block without its blank line", "508 transport info:\r\nstatus: play\r\nhello\r\n",
         "did not end with a blank line"},
        {"a reply to nothing", "200 ok\r\n200 ok\r\n", "answering no command"},
        {"a rejection while connected", "120 connection rejected\r\n", "rejected the connection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedDeck deck(io);
        startRecorder(deck.port());
        ASSERT_TRUE(runUntil([&] { return settledUp(); }));
        deck.send(row.bytes);
        ASSERT_TRUE(runUntil([&] { return narrated(row.narrated); })) << allNarration();
        EXPECT_EQ(slot(slots::connectionSlot), "disconnected");
        ASSERT_TRUE(runUntil([&] { return deck.accepted == 2 && connected(); })) << allNarration();
        // Only the last three states are compared, which are the loss and the recovery. Taking
        // end() - 3 needs at least three entries, and a link that was up, lost and regained has
        // left them.
        const std::vector<std::string> states = changesOf(slots::connectionSlot);
        EXPECT_EQ(std::vector<std::string>(states.end() - 3, states.end()),
                  (std::vector<std::string>{"disconnected", "reconnecting", "connected"}));
        forgetRecorder();
    }
}

TEST_F(DeckRecorderTest, WhatIsNoGreetingIsNoConnection) {
    struct Row {
        const char* why;
        std::string greeting;
        const char* narrated;
    };
    const Row rows[] = {
        {"another client has the deck", "120 connection rejected\r\n", "the deck rejected the connection: 120"},
        {"a peer that is no deck", "200 ok\r\n", "did not greet as a deck does"},
        {"a peer that says nothing", "", "did not greet within 500 ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedDeck deck(io);
        deck.greeting = row.greeting;
        startRecorder(deck.port());
        // The second accept shows that the driver gave up the first connection and tried again by
        // itself.
        ASSERT_TRUE(runUntil([&] { return deck.accepted >= 2; })) << allNarration();
        EXPECT_TRUE(narrated(row.narrated)) << allNarration();
        EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected"}))
            << "never connected, so never reconnecting";
        // No set-up command may go to a peer that has not greeted as a deck.
        EXPECT_TRUE(withoutPings(deck.received).empty());
        forgetRecorder();
    }
}

TEST_F(DeckRecorderTest, PingsAnIdleDeckAndDropsASilentOne) {
    ScriptedDeck deck(io);
    DeckRecorder& driver = startRecorder(deck.port());
    // Half of the 400 ms silence time is 200 ms, so an answered ping always falls within the time
    // after which the deck counts as lost.
    EXPECT_EQ(driver.pingIntervalMs(), 200) << "half the silence time, the shorter of the two";
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    const auto pings = [&] { return std::count(deck.received.begin(), deck.received.end(), "ping"); };
    // From the first to the third ping at least 400 ms pass, as long as the silence time. A driver
    // that did not count ping answers as signs of life would have dropped the link by then.
    ASSERT_TRUE(runUntil([&] { return pings() >= 3; }));
    EXPECT_FALSE(narrated("silent")) << allNarration();
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected", "connected"}));

    // The socket stays open, so neither side sees a close and only the missing answers can end the
    // link.
    deck.answering = false;
    const SteadyClock::time_point quiet = SteadyClock::now();
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "disconnected"; }));
    const int64_t after = msBetween(quiet, SteadyClock::now());
    // Its last answer came at most one ping interval before it went quiet.
    EXPECT_GE(after, 400 - 200 - 5);
    // The bounds come to 195 and 700 ms. The 300 ms above the silence time leave room for a busy
    // machine.
    EXPECT_LT(after, 400 + 300);
    EXPECT_TRUE(narrated("unanswered for 400 ms") || narrated("silent for 400 ms")) << allNarration();
    // Waits for the new connection only, not for a finished set-up, because the deck still does
    // not answer commands.
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 2; }));
}

TEST_F(DeckRecorderTest, BackOffDoublesToTheLongestAndAGreetingResetsIt) {
    const uint16_t port = freePort(io);
    startRecorder(port);  // first retry 40 ms, longest 160 ms
    // Six attempts give five gaps to measure. They add up to 40 + 80 + 160 + 160 + 160 = 600 ms,
    // well within the 3000 allowed.
    ASSERT_TRUE(runUntil([&] { return narrationTimes(": connecting").size() >= 6; }, milliseconds(3000)));
    const std::vector<SteadyClock::time_point> attempts = narrationTimes(": connecting");
    // Each delay is twice the one before until the limit: after 160 would come 320, which is held
    // at 160.
    const int64_t expected[] = {40, 80, 160, 160, 160};
    for (std::size_t i = 0; i < 5; ++i) {
        const int64_t spacing = msBetween(attempts[i], attempts[i + 1]);
        // One millisecond of leeway below, and 100 above, as timers fire late on a loaded machine
        // but not early.
        EXPECT_GE(spacing, expected[i] - 1) << "attempt " << i + 1;
        EXPECT_LT(spacing, expected[i] + 100) << "attempt " << i + 1;
    }
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected"}));
    EXPECT_TRUE(narrated("cannot connect: ")) << allNarration();

    // Listens on the port that refused until now, so the driver's next attempt gets through
    // without being told.
    ScriptedDeck deck(io, port);
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    deck.closeAll();
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 2; }));
    const std::optional<SteadyClock::time_point> lost = narrationTime("the deck closed the connection");
    ASSERT_TRUE(lost.has_value()) << allNarration();
    // acceptedAt[1] is the second accept, the first one after the loss. The time runs from the
    // moment the driver narrated the loss.
    const int64_t retry = msBetween(*lost, deck.acceptedAt[1]);
    EXPECT_GE(retry, 40 - 1) << "the greeting started the back-off again";
    // Had the delay stayed at its longest, the retry would come after 160 ms. A limit of 140 tells
    // that apart from a fresh 40.
    EXPECT_LT(retry, 140);
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    EXPECT_EQ(changesOf(slots::connectionSlot),
              (std::vector<std::string>{"disconnected", "connected", "disconnected", "reconnecting", "connected"}));
}

TEST_F(DeckRecorderTest, TheAutomaticsWritesBecomeCommands) {
    ScriptedDeck deck(io);
    deck.answer = [](const std::string& line) {
        // rfind with position 0 tests whether the line starts with "record", so every clip name
        // gets the same answer.
        if (line.rfind("record", 0) == 0 || line == "stop") return std::string("200 ok\r\n");
        return standardAnswer(line);
    };
    DeckRecorder& driver = startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    const auto sentAfterSetUp = [&] {
        std::vector<std::string> commands = withoutPings(deck.received);
        // Cuts off the set-up commands. This needs at least kSetUp.size() commands in the list,
        // which is why it is called only after the link has settled.
        commands.erase(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(kSetUp.size()));
        return commands;
    };

    write(slots::recordSlot, "ZiD_Rot_2024-03-05T09-00-10");
    write(slots::transportSlot, "stop");
    write(slots::transportSlot, "play");                 // no command there
    write(slots::speedSlot, "100");                      // nor there
    // Handed straight to the driver. It must produce no command, and the slot is checked below to
    // be still empty.
    recorder->onWrite(*host, kDeckDevice, slots::watchdogSlot, "1", false);
    // Sent as it stands, the line end would finish the record command and the deck would read
    // "stop" as a command of its own.
    write(slots::recordSlot, "take\r\nstop");            // a second command
    // The colon would let the deck read "slot id: 2" as a parameter and not as part of the name.
    write(slots::recordSlot, "take slot id: 2");         // a second parameter
    write(slots::recordSlot, "");
    write(slots::recordSlot, "take 2");
    ASSERT_TRUE(runUntil([&] { return sentAfterSetUp().size() >= 3; }));
    // Three commands are expected; the pause lets a fourth, wrongly sent, arrive before the lists
    // are compared.
    settle();
    EXPECT_EQ(sentAfterSetUp(),
              (std::vector<std::string>{"record: name: ZiD_Rot_2024-03-05T09-00-10", "stop", "record: name: take 2"}));
    // The name is waited for because it is taken over only when the deck accepts the recording,
    // which is later than the command's arrival. A refused recording leaves it as it was.
    ASSERT_TRUE(runUntil([&] { return driver.clipName() == "take 2"; }));
    EXPECT_TRUE(narrated("refuses the clip name \"take\\r\\nstop\": it holds a line end")) << allNarration();
    EXPECT_TRUE(narrated("refuses the clip name \"take slot id: 2\": it holds a colon")) << allNarration();
    EXPECT_TRUE(narrated("ignores \"play\" in slot 3: no command there")) << allNarration();
    EXPECT_EQ(host->slotValue(kDeckDevice, slots::watchdogSlot), "") << "never echoed";

    // Held down: dropped, narrated, nothing sent; then back.
    ASSERT_TRUE(driver.disconnect());
    // Checked without a wait: disconnect() has published the state by the time it returns.
    EXPECT_EQ(slot(slots::connectionSlot), "disconnected");
    write(slots::recordSlot, "while down");
    EXPECT_TRUE(narrated("deck disconnected: drops \"while down\" in slot 5")) << allNarration();
    EXPECT_FALSE(driver.operate(slots::Transport::play)) << "nothing to tell it to";
    // In 160 ms a driver that went on retrying would have made attempts after 40 and after 120 ms.
    runFor(milliseconds(4 * 40));
    EXPECT_EQ(deck.accepted, 1) << "held down: no attempt of its own, however long the back-off would be";
    ASSERT_TRUE(driver.reconnect());
    EXPECT_EQ(slot(slots::connectionSlot), "reconnecting");
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 2 && connected(); }));
    // The write was dropped and not kept, so the new link never sees it.
    EXPECT_EQ(std::count(deck.received.begin(), deck.received.end(), "record: name: while down"), 0);
}

TEST_F(DeckRecorderTest, TheDecksRefusalIsNarratedWithItsCommand) {
    ScriptedDeck deck(io);
    deck.answer = [](const std::string& line) {
        if (line == "record: name: Full") return std::string("104 disk full\r\n");
        if (line == "stop") return std::string("111 remote control disabled\r\n");
        return standardAnswer(line);
    };
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    // Set-up has filled the log; after this, whatever is in it was caused by the two refused
    // writes.
    changes.all.clear();
    write(slots::recordSlot, "Full");
    write(slots::transportSlot, "stop");
    // Waiting for the second refusal covers the first too, as "stop" goes out only after the
    // record command has been answered.
    ASSERT_TRUE(runUntil([&] { return narrated("the deck refused stop: 111 remote control disabled"); }))
        << allNarration();
    EXPECT_TRUE(narrated("the deck refused record: name: Full: 104 disk full")) << allNarration();
    EXPECT_TRUE(changes.all.empty()) << "the transport that does not change says it";
    // The name is not taken over from a recording that the deck refused.
    EXPECT_EQ(recorder->clipName(), "");
    EXPECT_TRUE(connected());
}

TEST_F(DeckRecorderTest, ASlowDeckDoesNotPileCommandsUp) {
    ScriptedDeck deck(io);
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    deck.answering = false;
    // Take 1 goes out and waits for its reply, takes 2 to 65 fill the 64 waiting places, and takes
    // 66 to 70 find no room. The checks below probe both sides of that border.
    for (int take = 1; take <= 70; ++take) write(slots::recordSlot, "take " + std::to_string(take));
    // One in flight, 64 waiting, the rest dropped at once.
    EXPECT_TRUE(narrated("64 commands already wait for the deck: drops record: name: take 66")) << allNarration();
    EXPECT_TRUE(narrated("drops record: name: take 70"));
    EXPECT_FALSE(narrated("drops record: name: take 65"));
    // The deck never answers: the link goes, and what it had not sent with it.
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "disconnected"; }));
    // Take 65 is the last in the queue, so its line shows that the waiting commands are reported
    // to the very end when the link goes.
    EXPECT_TRUE(narrated("the link was lost: record: name: take 65 was not sent")) << allNarration();
    // The next link needs answers again, or its set-up could not finish.
    deck.answering = true;
    ASSERT_TRUE(runUntil([&] { return deck.accepted >= 2 && settledUp(); }));
    settle();
    // Take 2 was first in the queue, so it would be the first to show up if waiting commands were
    // carried over.
    EXPECT_EQ(std::count(deck.received.begin(), deck.received.end(), "record: name: take 2"), 0)
        << "a new link starts afresh";
}

// Whoever sees "disconnected" may write at once (the host delivers to the
// driver within the publish): that write belongs to no link.
TEST_F(DeckRecorderTest, AWriteInAnswerToALossIsNotKeptForTheNextLink) {
    struct WritesOnLoss final : panelhost::HostObserver {
        std::function<void()> onLoss;
        void onSlotChanged(int32_t device, int32_t slotNumber, const std::string& value) override {
            // The check for an empty onLoss matters: the driver publishes "disconnected" at start
            // too, before the test has set the function, and calling an empty std::function
            // throws.
            if (device == kDeckDevice && slotNumber == slots::connectionSlot && value == "disconnected" && onLoss) {
                onLoss();
            }
        }
    } observer;
    host->addObserver(observer);
    ScriptedDeck deck(io);
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    // Set only once the link is up, so the write is made inside the publish of the real loss,
    // while the driver is still dealing with it.
    observer.onLoss = [&] { write(slots::recordSlot, "in answer"); };
    deck.closeAll();
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 2 && settledUp(); }));
    EXPECT_TRUE(narrated("drops \"in answer\"")) << allNarration();
    // A driver that published the loss first and cleared its queue too late, or not at all, could
    // send this name after the next greeting.
    EXPECT_EQ(std::count(deck.received.begin(), deck.received.end(), "record: name: in answer"), 0);
    // The observer is local to the test while the host belongs to the fixture, so the host must
    // let go of it before it disappears.
    host->removeObserver(observer);
}

}  // namespace
}  // namespace panelhost_test
