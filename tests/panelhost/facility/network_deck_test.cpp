// The real-deck driver against a scripted deck on loopback, in virtual time:
// the bytes on the wire in both directions, cut and timed as the test
// chooses. What a deck does of its own accord (recording, ejecting,
// refusing) is in network_deck_emulator_test.cpp.
#include "panelhost/facility/network_deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/panelhost/facility/deck_link_test_support.h"

namespace panelhost_test {
namespace {

using panelhost::DeckOptions;
using panelhost::NetworkDeck;
using panelhost::DeckTiming;
namespace slots = panelhost::hyperdeck;

// The commands a deck received, keep-alive and poll left out (they go out
// whenever the link is idle long enough).
std::vector<std::string> withoutIdleTraffic(const std::vector<std::string>& lines, std::size_t from = 0) {
    // `from` is an index into the lines as received, idle traffic included, so a caller notes
    // `deck.received.size()` before it writes and gets only the commands sent after that. The
    // order of what remains is kept, so the result can be compared as a whole sequence.
    std::vector<std::string> commands;
    for (std::size_t i = from; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // "remote", "ping" and "transport info" must match the whole line, so "remote: enable:
        // true" still counts as a command. Slot queries carry a slot id and are matched by their
        // start: `rfind` with position 0 is a starts-with test. A test that cares about any of
        // these lines has to count them on the deck itself.
        if (line != "ping" && line != "transport info" && line.rfind("slot info", 0) != 0 && line != "remote") {
            commands.push_back(line);
        }
    }
    return commands;
}

// The waits a user's deck gets, without the jitter where a test counts them.
DeckTiming realTiming(int jitterPercent = 0) {
    // All waits but the jitter stay at the defaults of `DeckTiming`. The back-off tests rely on
    // those defaults giving 1, 2 and then 3 s. With no jitter each wait is exactly its nominal
    // length, which lets a test demand gaps of at least 3000 ms.
    DeckTiming timing;
    timing.retryJitterPercent = jitterPercent;
    return timing;
}

// Each test builds its own `ScriptedDeck` and sets its greeting, answers and hooks before
// `startRecorder` is given its port, because the driver may connect as soon as the io runs. A test
// that needs a second deck, or loops over rows, calls `forgetRecorder` first, so that each deck
// faces a driver of its own.
class NetworkDeckTest : public DeckLinkTest {
protected:
    // These are the values that `standardAnswer` leads to, so the check fits only a deck whose
    // answers a test has not replaced. An empty disk must read 0 seconds left, not blank, and the
    // driver must have put nothing in the watchdog slot.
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
    // The slot changes after the `from`th, device and slot only.
    std::vector<int32_t> slotsChangedFrom(std::size_t from) const {
        // Order and repeats are kept, so a caller can count how often a slot went out and see
        // which came first and last. Passing an earlier `changes.all.size()` as `from` starts the
        // result at the first change after that moment.
        std::vector<int32_t> changed;
        for (std::size_t i = from; i < changes.all.size(); ++i) changed.push_back(changes.all[i].slot);
        return changed;
    }
};

// The test plays the deck by hand and hands over one reply at a time, so at every step of the
// set-up it can see what the driver has sent and what it has published so far.
TEST_F(NetworkDeckTest, ConnectedOnceTheSetUpIsAnsweredOneCommandAtATimeAndPublishedBeforeTheLink) {
    ScriptedDeck deck(io, clock);
    deck.greeting = "";
    // The loop below sends every reply itself. If the deck answered on its own, the set-up would
    // run through before the test could check the state between two commands.
    deck.answering = false;
    startRecorder(deck.port());
    EXPECT_EQ(slot(slots::connectionSlot), "disconnected");
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 1; }));
    EXPECT_EQ(slot(slots::connectionSlot), "disconnected") << "a socket is not yet a deck";
    EXPECT_TRUE(deck.received.empty()) << "nothing goes out before the greeting";

    deck.send(kGreeting);
    for (std::size_t i = 0; i < kSetUp.size(); ++i) {
        ASSERT_TRUE(runUntil([&] { return deck.received.size() > i; })) << kSetUp[i];
        // Without this pause the count below could pass merely because a second command was still
        // on its way. Settling gives a command sent too early the chance to arrive and be caught.
        settle();
        // Commands 0 to i have been received and only those before i answered. At i = 2, for
        // example, the deck must hold exactly three lines, and a fourth would mean that the driver
        // did not wait for the reply to the third.
        ASSERT_EQ(deck.received.size(), i + 1) << "only one command waits for its reply";
        EXPECT_EQ(deck.received[i], kSetUp[i]);
        EXPECT_EQ(slot(slots::connectionSlot), "disconnected") << "not up before the set-up is answered";
        // The notification says "record" and the reply right after it "stopped". The two differ on
        // purpose: if a value were published during the set-up, "record" would show in the
        // transport's history, which is checked below to hold "stopped" alone.
        if (kSetUp[i] == "transport info") {
            // A notification may come between a command and its reply.
            deck.send("508 transport info:\r\nstatus: record\r\nspeed: 0\r\n\r\n" + standardAnswer(kSetUp[i]));
        } else {
            deck.send(standardAnswer(kSetUp[i]));
        }
    }
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    expectStandardDeck();
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected", "connected"}));
    EXPECT_EQ(changesOf(slots::transportSlot), (std::vector<std::string>{"stopped"}))
        << "published as it stands once up, not what it was during the set-up";
    EXPECT_EQ(changesOf(slots::disk1RemainingSlot), (std::vector<std::string>{"14400"})) << "published once";
    EXPECT_EQ(changes.all.back().slot, slots::connectionSlot) << "the link comes last, the deck's state before it";
    // Both sides pass through the filter because the set-up itself holds lines that it drops, such
    // as "transport info". What is compared is the commands that are not also idle traffic: each
    // sent once and in the set-up's order.
    EXPECT_EQ(withoutIdleTraffic(deck.received), withoutIdleTraffic(kSetUp))
        << "the follow-up query was the one already waiting";
    EXPECT_TRUE(narrated("HyperDeck 101 at 127.0.0.1:" + std::to_string(deck.port()) +
                         ": connected (protocol version 1.11, model Scripted, 2 slots)"))
        << allNarration();
}

TEST_F(NetworkDeckTest, ReadsTheStreamHoweverItIsCut) {
    // The greeting and then the reply to each command, in the order in which the driver asks. Sent
    // in one piece, the replies reach the driver before it has asked for them, and each must still
    // be matched to its own command and not be dropped as a stray.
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
    const Row rows[] = {
        {"every reply in one read, ahead of its command", conversation, false},
        {"LF alone ends a line", lineFeedsOnly, false},
        {"every byte a read of its own", conversation, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedDeck deck(io, clock);
        deck.greeting = "";
        deck.answering = false;
        startRecorder(deck.port());
        // The socket must be accepted before anything is sent, as the deck has nobody to send to
        // until then.
        ASSERT_TRUE(runUntil([&] { return deck.accepted == 1; }));
        if (row.byteAtATime) {
            for (char c : row.bytes) {
                deck.send(std::string(1, c));
                // Settling after each byte lets the driver read it before the next is written.
                // Written back to back, several bytes could arrive in one read, and the row would
                // no longer test what it says.
                settle();
            }
        } else {
            deck.send(row.bytes);
        }
        ASSERT_TRUE(runUntil([&] { return settledUp(); })) << allNarration();
        expectStandardDeck();
        // The replies went out ahead of the commands, so the driver can be up while the deck has
        // not yet read the last of them. The wait also makes sure that there are enough lines for
        // the range taken below.
        ASSERT_TRUE(runUntil([&] { return deck.received.size() >= kSetUp.size(); }));
        // Only as many lines as the set-up has are compared, since a ping or a poll may already
        // follow them.
        EXPECT_EQ(std::vector<std::string>(deck.received.begin(), deck.received.begin() + kSetUp.size()), kSetUp);
        forgetRecorder();
    }
}

TEST_F(NetworkDeckTest, PartialNotificationsMergeWhatTheyCarry) {
    // The deck's answers read these two strings by reference. Each step changes them along with
    // the notification it sends, so that a later query agrees with what was announced. Left as
    // they were, the next answer would put the old state back.
    std::string transport = "status: stopped\r\nspeed: 0\r\nslot id: 1\r\nloop: false\r\n";
    std::string clipCount = "2";
    ScriptedDeck deck(io, clock);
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

    // Only the loop flag.
    transport = "status: play\r\nspeed: 100\r\nslot id: 1\r\nloop: true\r\n";
    deck.send("508 transport info:\r\nloop: true\r\n\r\n");
    // "playloop" joins two parameters, status "play" and loop "true". The notification carries
    // only the second, so the status learned before has to stay in force.
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "playloop"; }));
    EXPECT_EQ(slot(slots::speedSlot), "100");

    // A card ejected: no record time in the notification, none left.
    clipCount = "0";
    deck.send("502 slot info:\r\nslot id: 1\r\nstatus: empty\r\n\r\n");
    // The notification says nothing of clips, so a count of 0 can only come from a new "clips
    // count" query. The card's leaving must therefore make the driver ask again.
    ASSERT_TRUE(runUntil([&] { return slot(slots::clipCountSlot) == "0"; }));
    EXPECT_EQ(slot(slots::disk1MediaSlot), "empty");
    EXPECT_EQ(slot(slots::disk1RemainingSlot), "0");

    // Back in, again without the time: asked for.
    deck.send("502 slot info:\r\nslot id: 1\r\nstatus: mounted\r\n\r\n");
    ASSERT_TRUE(runUntil([&] { return slot(slots::disk1RemainingSlot) == "14400"; }));
    EXPECT_EQ(slot(slots::disk1MediaSlot), "mounted");
    // Exactly three values: the time at connect, 0 with the card gone, and the time asked for once
    // it is back. Nothing may be published in between for a card that is mounted but whose time is
    // still unknown.
    EXPECT_EQ(changesOf(slots::disk1RemainingSlot), (std::vector<std::string>{"14400", "0", "14400"}));
}

TEST_F(NetworkDeckTest, UnreadableInputDropsTheLinkAndItConnectsAgain) {
    struct Row {
        const char* why;
        std::string bytes;
        const char* narrated;
    };
    // The first row has no line end at all: 5000 characters pass the limit of 4096, so the driver
    // must give up on an unfinished line instead of collecting more. In the third row "hello"
    // stands where a parameter or the blank line belongs, so the block cannot be closed properly.
    const Row rows[] = {
        {"a line without end", std::string(5000, 'x'), "a line longer than 4096 characters"},
        {"a line that is no reply", "hello deck\r\n", "\"hello deck\", which is no reply"},
        {"a block without its blank line", "508 transport info:\r\nstatus: play\r\nhello\r\n",
         "did not end with a blank line"},
        {"a rejection while connected", "120 connection rejected\r\n", "rejected the connection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedDeck deck(io, clock);
        startRecorder(deck.port());
        ASSERT_TRUE(runUntil([&] { return settledUp(); }));
        deck.send(row.bytes);
        ASSERT_TRUE(runUntil([&] { return narrated(row.narrated); })) << allNarration();
        EXPECT_EQ(slot(slots::connectionSlot), "disconnected");
        ASSERT_TRUE(runUntil([&] { return deck.accepted == 2 && connected(); })) << allNarration();
        const std::vector<std::string> states = changesOf(slots::connectionSlot);
        // By now the history is disconnected, connected, disconnected, reconnecting, connected.
        // Only the last three belong to the loss. Taking three from the end needs at least that
        // many entries, which a second accepted connection that is up guarantees.
        EXPECT_EQ(std::vector<std::string>(states.end() - 3, states.end()),
                  (std::vector<std::string>{"disconnected", "reconnecting", "connected"}));
        forgetRecorder();
    }
}

TEST_F(NetworkDeckTest, WhatIsNoGreetingIsNoConnection) {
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
        ScriptedDeck deck(io, clock);
        deck.greeting = row.greeting;
        startRecorder(deck.port());
        // A second connection shows that the driver gave up the first one and tried again, so by
        // then the reason for the first failure has been narrated.
        ASSERT_TRUE(runUntil([&] { return deck.accepted >= 2; })) << allNarration();
        EXPECT_TRUE(narrated(row.narrated)) << allNarration();
        EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected"}))
            << "never connected, so never reconnecting";
        // No command goes out before a valid greeting, so a peer that turns out to be something
        // else is sent nothing.
        EXPECT_TRUE(deck.received.empty());
        forgetRecorder();
    }
}

TEST_F(NetworkDeckTest, PingsAnIdleDeckAndDropsASilentOne) {
    ScriptedDeck deck(io, clock);
    DeckTiming timing = fastTiming();
    timing.pollMs = 60000;  // out of the way: the pings alone keep the link
    NetworkDeck& driver = startRecorder(deck.port(), timing);
    EXPECT_EQ(driver.pingIntervalMs(), 200) << "half the silence time, the shorter of the two";
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    // The pings are 200 ms apart, so the third goes out about 600 ms after the link went idle.
    // That is past the silence time of 400 ms: with the poll out of the way, only the answers to
    // the pings can have kept the link.
    ASSERT_TRUE(runUntil([&] { return deck.count("ping") >= 3; }));
    EXPECT_FALSE(narrated("silent")) << allNarration();
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected", "connected"}));

    deck.answering = false;
    const int64_t quiet = clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "disconnected"; }));
    const int64_t after = clock.nowMs() - quiet;
    // Its last answer came at most one ping interval before it went quiet.
    EXPECT_GE(after, 400 - 200);
    // The silence time runs from the deck's last answer, not from the moment the test made it
    // mute. If that answer was 150 ms old, for example, the loss shows after 250 ms; if it had
    // only just come, after the full 400 ms.
    EXPECT_LE(after, 400);
    EXPECT_TRUE(narrated("silent for 400 ms") || narrated("ping unanswered for 400 ms")) << allNarration();
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 2; }));
}

// 1: a deck that greets and then fails is no reason to try every second.
TEST_F(NetworkDeckTest, ADeckThatGreetsAndFailsIsTriedAtTheLongestWaitAndTheLinkDoesNotFlap) {
    struct Row {
        const char* why;
        std::function<void(ScriptedDeck&)> fail;  // right after the greeting
        // Chooses the expectations below. When true, no attempt may ever reach "connected"; when
        // false, the input must be dropped and the first connection must come up and stay for the
        // whole minute.
        bool linkFails;
    };
    const Row rows[] = {
        {"it closes", [](ScriptedDeck& deck) { deck.closeAll(); }, true},
        {"it sends garbage", [](ScriptedDeck& deck) { deck.send("\x01\x02 garbage\r\n"); }, true},
        {"it sends a 1 MB line", [](ScriptedDeck& deck) { deck.send(std::string(1 << 20, 'x') + "\r\n"); }, true},
        {"it sends an unterminated block",
         [](ScriptedDeck& deck) { deck.send("508 transport info:\r\nstatus: play\r\nhello\r\n"); }, true},
        {"it sends a stray reply: dropped, and the link stays",
         [](ScriptedDeck& deck) { deck.send("202 slot info:\r\nslot id: 1\r\n\r\n"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedDeck deck(io, clock);
        // The hook is set before the driver starts, so that it meets the very first attempt as
        // well. It refers to `row` and `deck`, and both outlast the driver, which is forgotten at
        // the end of the loop's body.
        deck.onAccept = [&] { row.fail(deck); };
        startRecorder(deck.port(), realTiming());
        runFor(60000);
        if (row.linkFails) {
            // 1, 2 and then 3 s apart: 21 attempts in a minute, where a wait
            // started afresh by every greeting made 60.
            EXPECT_GE(deck.accepted, 19) << "it keeps trying";
            // Without jitter the attempts fall at 0, 1, 3, 6, 9 s and so on. Up to 57 s that makes
            // 21, and one at 60 s would be the 22nd. The bounds leave room for an attempt on the
            // edge of the minute, but not for waits that start over at 1 s.
            EXPECT_LE(deck.accepted, 22) << allNarration();
            // The gap before index 1 is the 1 s wait and the gap before index 2 the 2 s wait. From
            // index 3 on, every gap has to be the longest wait.
            for (std::size_t i = 3; i < deck.acceptedAt.size(); ++i) {
                EXPECT_GE(deck.acceptedAt[i] - deck.acceptedAt[i - 1], 3000) << "attempt " << i + 1;
            }
            EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected"}))
                << "the link never came up, so the flag never went to connected and back";
            EXPECT_LE(narration.size(), 12u) << "the same loss again is counted, not narrated each time:\n"
                                             << allNarration();
        } else {
            EXPECT_EQ(deck.accepted, 1);
            EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected", "connected"}));
        }
        forgetRecorder();
    }
}

// 9 and 11: the longest wait is short enough for a studio on air, each wait
// is jittered, the waits start afresh only after a link that stayed up, and
// every one of them is the host's clock (this whole test takes no real time).
TEST_F(NetworkDeckTest, BackOffDoublesWithJitterToTheLongestAndStartsAfreshOnlyAfterAStableLink) {
    const auto realStart = std::chrono::steady_clock::now();
    // A port where something takes the connection and hangs up at once.
    auto gone = std::make_unique<ScriptedDeck>(io, clock);
    // Kept because the deck that comes back later must listen on the same port: the driver goes on
    // trying the address it was given at the start.
    const uint16_t port = gone->port();
    gone->greeting = "";
    // Closing at once means that no attempt gets as far as a greeting, so every one of them counts
    // as a failure and the waits grow.
    gone->onAccept = [&] { gone->closeAll(); };
    const DeckTiming timing = realTiming(20);
    startRecorder(port, timing);
    // Seven attempts give the six gaps measured below. At their longest these add up to 1 + 2 + 4
    // × 3 = 15 s of virtual time, well inside the 30 s allowed.
    ASSERT_TRUE(runUntil([&] { return gone->accepted >= 7; }, 30000));
    const std::vector<int64_t> attempts = gone->acceptedAt;
    // The waits double from 1 s to 2 s, and the next doubling to 4 s is cut to the longest wait of
    // 3 s. A jitter of 20 percent only shortens them: the first lies between 800 and 1000 ms, the
    // later ones between 2400 and 3000 ms.
    const int64_t nominal[] = {1000, 2000, 3000, 3000, 3000, 3000};
    bool jittered = false;
    for (std::size_t i = 0; i < 6; ++i) {
        const int64_t spacing = attempts[i + 1] - attempts[i];
        EXPECT_GE(spacing, nominal[i] * 8 / 10) << "attempt " << i + 2;
        EXPECT_LE(spacing, nominal[i]) << "attempt " << i + 2 << ": never past the longest wait";
        // One gap that differs from its nominal length is enough. A single one could come out at
        // the full length by chance, so no gap is required to differ on its own.
        jittered = jittered || spacing != nominal[i];
    }
    EXPECT_TRUE(jittered) << "decks lost together are not tried again in step";
    EXPECT_EQ(changesOf(slots::connectionSlot), (std::vector<std::string>{"disconnected"}));
    EXPECT_EQ(narrationTimes("the deck closed the connection").size(), 1u) << "said once, then counted";

    // The deck back: found at the next wait, which is never longer than 3 s.
    gone.reset();
    const int64_t back = clock.nowMs();
    // It can bind the port only because the deck before it has been destroyed. No io runs between
    // the two, so the driver does not see the port without a listener.
    auto deck = std::make_unique<ScriptedDeck>(io, clock, port);
    ASSERT_TRUE(runUntil([&] { return settledUp(); }, 5000));
    EXPECT_LE(clock.nowMs() - back, timing.longestRetryMs);

    // Lost before the link proved itself: the waits go on growing.
    deck->closeAll();
    const int64_t earlyLoss = clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return deck->accepted == 2; }));
    // The wait is still the longest one, and 2400 is 3000 less 20 percent. Had the short link
    // reset the back-off, the driver would have been back within 1000 ms.
    EXPECT_GE(clock.nowMs() - earlyLoss, 2400) << "not back to the first wait after a link of no time";
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));

    // Up past the stable time: lost, the first wait again.
    runFor(timing.stableMs);
    // The link has now been up for the full stable time, so this loss starts the back-off afresh.
    // The next attempt must come 800 to 1000 ms later.
    deck->closeAll();
    const int64_t lateLoss = clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return deck->accepted == 3; }));
    EXPECT_LE(clock.nowMs() - lateLoss, timing.firstRetryMs);
    EXPECT_GE(clock.nowMs() - lateLoss, timing.firstRetryMs * 8 / 10);
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    // The whole time without a working deck adds only the first "disconnected". After that, each
    // of the two losses adds disconnected, reconnecting and connected, however many attempts it
    // took.
    EXPECT_EQ(changesOf(slots::connectionSlot),
              (std::vector<std::string>{"disconnected", "connected", "disconnected", "reconnecting", "connected",
                                        "disconnected", "reconnecting", "connected"}));
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(10))
        << "a minute of waits, in virtual time";
}

// 4: after a reconnect every slot is published again as it stands, changed
// or not, before the link: a transport that did not change reaches the
// automatic again.
TEST_F(NetworkDeckTest, EverySlotIsPublishedAgainWhenTheLinkComesBack) {
    ScriptedDeck deck(io, clock);
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    deck.closeAll();
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "disconnected"; }));
    // Taken once "disconnected" is out, so the changes from here on begin with "reconnecting" and
    // end with "connected".
    const std::size_t lost = changes.all.size();
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    const std::vector<int32_t> republished = slotsChangedFrom(lost);
    for (int32_t relative : {slots::speedSlot, slots::transportSlot, slots::fileFormatSlot, slots::activeDiskSlot,
                             slots::disk1MediaSlot, slots::disk1RemainingSlot, slots::disk2MediaSlot,
                             slots::disk2RemainingSlot, slots::clipCountSlot}) {
        // Exactly once: a slot left out would leave the automatic with an old value, and a second
        // time would mean that the set-up published while it was still under way. The connection
        // slot is not in the list because it goes out twice.
        EXPECT_EQ(std::count(republished.begin(), republished.end(), relative), 1) << "slot " << relative;
    }
    EXPECT_EQ(republished.front(), slots::connectionSlot) << "reconnecting";
    EXPECT_EQ(republished.back(), slots::connectionSlot) << "connected, last";
    // The same value twice in a row: after a reconnect the driver must publish without first
    // comparing against what the slot already holds.
    EXPECT_EQ(changesOf(slots::transportSlot), (std::vector<std::string>{"stopped", "stopped"}));
    expectStandardDeck();
}

// 4: notify refused, or a notification lost: the poll, and the transport
// asked after every record or stop, make up for it.
TEST_F(NetworkDeckTest, WithoutNotificationsThePollAndTheAnswerToARecordFollowTheDeck) {
    // The deck's state, shared with the answers below: a record command sets it, and the test sets
    // it back to play a deck that stops by itself. The driver can learn of either only by asking.
    std::string status = "stopped";
    ScriptedDeck deck(io, clock);
    deck.answer = [&](const std::string& line) {
        // Every notify command is refused, and the set-up must still run to its end. A refusal is
        // narrated but is no reason to give up the link.
        if (line.rfind("notify", 0) == 0) return std::string("103 unsupported\r\n");
        if (line.rfind("record", 0) == 0) {
            status = "record";
            return std::string("200 ok\r\n");
        }
        if (line == "transport info") {
            return "208 transport info:\r\nstatus: " + status + "\r\nspeed: 0\r\nslot id: 1\r\n\r\n";
        }
        return standardAnswer(line);
    };
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    EXPECT_TRUE(narrated("the deck refused notify: transport: true")) << allNarration();
    const int64_t asked = clock.nowMs();
    write(slots::recordSlot, "take");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }));
    // The virtual clock has not moved, so the poll, which needs time to pass, cannot have brought
    // the new state. It came from the query that follows an accepted record.
    EXPECT_EQ(clock.nowMs(), asked) << "asked at once, on the same moment's round trips";

    // The deck stops by itself, and says nothing of it.
    status = "stopped";
    const int64_t stopped = clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "stopped"; }));
    EXPECT_LE(clock.nowMs() - stopped, fastTiming().pollMs) << "within one poll";
    EXPECT_EQ(deck.accepted, 1);
}

// 5: a reply answers the command in flight only by its own code.
TEST_F(NetworkDeckTest, AStrayReplyIsDroppedAndTheRealAnswerStillAnswers) {
    ScriptedDeck deck(io, clock);
    deck.answer = [](const std::string& line) {
        if (line == "record: name: take") {
            // The block ahead of the real answer carries a recording time of 5, a value the deck
            // gives nowhere else. Had the driver taken the stray's data, disk 1 would show 5
            // instead of 14400.
            return std::string("202 slot info:\r\nslot id: 1\r\nstatus: mounted\r\nrecording time: 5\r\n\r\n200 ok\r\n");
        }
        if (line == "stop") return std::string("200 ok\r\n");
        return standardAnswer(line);
    };
    NetworkDeck& driver = startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    write(slots::recordSlot, "take");
    write(slots::transportSlot, "stop");
    // The stop waits behind the record, so its acceptance shows that both were answered in turn.
    // Had the stray block counted as the record's answer, the narration checked next would not say
    // that the deck took it.
    ASSERT_TRUE(runUntil([&] { return narrated("the deck took stop"); })) << allNarration();
    EXPECT_TRUE(narrated("the deck took record: name: take")) << allNarration();
    EXPECT_EQ(driver.clipName(), "take");
    EXPECT_TRUE(narrated("ignores the deck's \"202 slot info\", which answers no command (record: name: take waits "
                         "for its answer)"))
        << allNarration();
    EXPECT_EQ(slot(slots::disk1RemainingSlot), "14400") << "its data is not taken either";

    // One with nothing in flight, and a flood of them: the link stays, and
    // the narration keeps to a few lines.
    const std::size_t before = narration.size();
    std::string flood;
    for (int i = 0; i < 1000; ++i) flood += "200 ok\r\n";
    deck.send(flood);
    settle();
    EXPECT_LE(narration.size() - before, 8u) << allNarration();
    EXPECT_TRUE(narrated("1000 such replies on this link")) << allNarration();
    // More than twice the silence time of 400 ms: the link lasts this long only if the driver
    // still matches real answers to its pings and polls after the flood.
    runFor(1000);
    EXPECT_EQ(deck.accepted, 1);
    EXPECT_TRUE(connected());
}

// 6: a reply's first line is never a parameter of the block before it.
TEST_F(NetworkDeckTest, ANotificationRightAfterAReplyThatLostItsBlankLineIsRead) {
    ScriptedDeck deck(io, clock);
    bool cut = false;
    deck.answer = [&](const std::string& line) {
        // The damaged reply is held back until `cut` is set, so that the set-up gets whole ones.
        // From then on the next poll receives it.
        if (line == "transport info" && cut) {
            // The blank line that should end the 208 block is missing. The 508 line that follows
            // also contains a colon and could pass for a parameter. It has to be recognised by its
            // code, which ends the block before it and starts a new one.
            return std::string("208 transport info:\r\nstatus: stopped\r\nspeed: 0\r\nslot id: 1\r\n"
                               "508 transport info:\r\nstatus: record\r\nspeed: 0\r\n\r\n");
        }
        return standardAnswer(line);
    };
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    cut = true;
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }, 1000)) << allNarration();
    EXPECT_EQ(changesOf(slots::transportSlot), (std::vector<std::string>{"stopped", "record"}));
    EXPECT_EQ(deck.accepted, 1) << "nothing here to lose the link over";
}

// 7: no control character of the deck's reaches a slot.
TEST_F(NetworkDeckTest, ControlCharactersInTheDecksValuesBecomeBlanks) {
    ScriptedDeck deck(io, clock);
    deck.answer = [](const std::string& line) {
        if (line == "transport info") {
            return std::string("208 transport info:\r\nstatus: play\x07\r\nspeed: 0\r\nslot id: 1\r\n\r\n");
        }
        if (line == "configuration") {
            // A hex escape in C++ takes in every hex digit after it. It ends properly here because
            // R and H are not hex digits; a text going on with a letter from a to f would need the
            // literal to be split. The bytes c2 85 are one control character in UTF-8, so they
            // become one blank, not two.
            return std::string("211 configuration:\r\nfile format: Pro\x1bRes\xc2\x85HQ\x7f\r\n\r\n");
        }
        if (line == "slot info: slot id: 2") {
            // The zero byte is joined on as a string of its own. Inside the literal it would end
            // the text there, since a string built from a `const char*` stops at the first zero.
            return std::string("202 slot info:\r\nslot id: 2\r\nstatus: em") + std::string(1, '\0') + "pty\r\n\r\n";
        }
        return standardAnswer(line);
    };
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    // Each control character becomes a blank and nothing is trimmed, so the value keeps a blank at
    // its end.
    EXPECT_EQ(slot(slots::transportSlot), "play ");
    EXPECT_EQ(slot(slots::fileFormatSlot), "Pro Res HQ ");
    EXPECT_EQ(slot(slots::disk2MediaSlot), "em pty");
}

// 2: remote control off is the comms failure it is, kept current by 111 and 510.
TEST_F(NetworkDeckTest, RemoteControlOffIsSaidInTheConnectionAndKeptCurrent) {
    bool remote = false;
    ScriptedDeck deck(io, clock);
    deck.answer = [&](const std::string& line) {
        if (line == "remote") {
            return std::string("210 remote info:\r\nenabled: ") + (remote ? "true" : "false") + "\r\n\r\n";
        }
        if (line == "remote: enable: true") {
            remote = true;
            return std::string("200 ok\r\n");
        }
        if (line.rfind("record", 0) == 0) return std::string(remote ? "200 ok\r\n" : "111 remote control disabled\r\n");
        return standardAnswer(line);
    };
    NetworkDeck& driver = startRecorder(deck.port());
    // With remote control off the connection does not reach "connected", so the test cannot wait
    // for that. A file format in its slot shows that the deck's state has been published.
    ASSERT_TRUE(runUntil([&] { return !slot(slots::fileFormatSlot).empty(); }));
    EXPECT_EQ(slot(slots::connectionSlot), "remote control disabled");
    EXPECT_EQ(deck.count("remote: enable: true"), 0) << "not taken from whoever switched it off, unless asked to";
    EXPECT_NE(driver.summary().find("remote control off"), std::string::npos) << driver.summary();

    // The deck's switch turned on: 510.
    deck.send("510 remote info:\r\nenabled: true\r\n\r\n");
    // Only the notification says that remote control is on; the deck's own flag `remote` is still
    // false. That is why the record that follows is met with a 111.
    ASSERT_TRUE(runUntil([&] { return connected(); }));
    // ... and off again, met by a refusal before any notification.
    write(slots::recordSlot, "take");
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "remote control disabled"; }));
    EXPECT_TRUE(narrated("the deck refused record: name: take: 111 remote control disabled")) << allNarration();
    // The poll asks while it is off, so a lost 510 is made up for.
    remote = true;
    // The change is not announced, so only the poll can bring it, and one poll's time is all that
    // is allowed.
    ASSERT_TRUE(runUntil([&] { return connected(); }, fastTiming().pollMs));
    EXPECT_EQ(changesOf(slots::connectionSlot),
              (std::vector<std::string>{"disconnected", "remote control disabled", "connected",
                                        "remote control disabled", "connected"}));
    forgetRecorder();

    // Asked to, the driver switches it on first on every link.
    remote = false;
    DeckOptions options;
    options.enableRemote = true;
    ScriptedDeck other(io, clock);
    // The copied function still refers to the same `remote` variable, so the second deck starts
    // with remote control off and the driver's command switches it on there.
    other.answer = deck.answer;
    startRecorder(other.port(), fastTiming(), options);
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    // Guards the line below, as `front` on an empty vector is undefined behaviour.
    ASSERT_FALSE(other.received.empty());
    EXPECT_EQ(other.received.front(), "remote: enable: true");
}

// 3: every slot of the deck; a recording on a third slot is never "no media".
TEST_F(NetworkDeckTest, EverySlotOfTheDeckIsAskedAndTheActiveOneIsAlwaysShown) {
    // Both decks in this test answer from this string, the second through a copied function that
    // still refers to it. Each step changes it before sending the matching notification, so that a
    // poll confirms the move instead of undoing it.
    std::string transport = "status: stopped\r\nspeed: 0\r\nslot id: 1\r\n";
    ScriptedDeck deck(io, clock);
    deck.answer = [&](const std::string& line) {
        if (line == "device info") return std::string("204 device info:\r\nslot count: 3\r\n\r\n");
        if (line == "transport info") return "208 transport info:\r\n" + transport + "\r\n";
        if (line == "slot info: slot id: 1") return std::string("202 slot info:\r\nslot id: 1\r\nstatus: empty\r\n\r\n");
        if (line == "slot info: slot id: 3") {
            return std::string("202 slot info:\r\nslot id: 3\r\nstatus: mounted\r\nrecording time: 7200\r\n\r\n");
        }
        return standardAnswer(line);
    };
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    EXPECT_EQ(deck.count("slot info: slot id: 3"), 1) << "the slot count of device info";
    EXPECT_EQ(slot(slots::disk1MediaSlot), "empty");
    EXPECT_EQ(slot(slots::disk2MediaSlot), "empty");

    // The deck moves to slot 3 (a USB disk) and records there.
    transport = "status: record\r\nspeed: 0\r\nslot id: 3\r\n";
    deck.send("508 transport info:\r\n" + transport + "\r\n");
    ASSERT_TRUE(runUntil([&] { return slot(slots::transportSlot) == "record"; }));
    EXPECT_EQ(slot(slots::disk2MediaSlot), "mounted") << "shown in disk 2's place while it is active";
    EXPECT_EQ(slot(slots::disk2RemainingSlot), "7200");
    // This is the number of the place shown, not the deck's slot id: slot 3 stands in disk 2's
    // place, so id 3 is published as 2.
    EXPECT_EQ(slot(slots::activeDiskSlot), "2");
    EXPECT_TRUE(narrated("the deck's active slot is slot 3, neither of the slots shown (1 and 2): disk 2 shows slot 3 "
                         "while it is active, and the deck records there"))
        << allNarration();
    EXPECT_NE(recorder->summary().find("disk 2 (slot 3) mounted 7200 s"), std::string::npos) << recorder->summary();

    // Back to slot 1: the chosen slots again.
    transport = "status: stopped\r\nspeed: 0\r\nslot id: 1\r\n";
    deck.send("508 transport info:\r\n" + transport + "\r\n");
    ASSERT_TRUE(runUntil([&] { return slot(slots::activeDiskSlot) == "1"; }));
    EXPECT_EQ(slot(slots::disk2MediaSlot), "empty");
    forgetRecorder();

    // Chosen otherwise: disk 2 is slot 3 for good.
    DeckOptions options;
    // The index counts the places from 0 and the value is the deck's slot id, which starts at 1.
    // Index 1 is therefore disk 2, and disk 1 keeps its default.
    options.shownSlots[1] = 3;
    ScriptedDeck chosen(io, clock);
    chosen.answer = deck.answer;
    startRecorder(chosen.port(), fastTiming(), options);
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    EXPECT_EQ(slot(slots::disk2MediaSlot), "mounted");
    EXPECT_EQ(slot(slots::disk2RemainingSlot), "7200");
}

// 9: while the link is down, what stands is marked as last known, with the
// time of the loss.
TEST_F(NetworkDeckTest, WhileTheLinkIsDownTheSummaryMarksWhatItShowsAsLastKnown) {
    ScriptedDeck deck(io, clock);
    DeckOptions options;
    // A fixed text in place of a running clock lets the whole summary be compared word for word.
    options.clockText = [] { return std::string("09:14:03.120"); };
    const uint16_t port = deck.port();
    NetworkDeck& driver = startRecorder(port, fastTiming(), options);
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    EXPECT_FALSE(driver.lastKnownSince().has_value());
    EXPECT_EQ(driver.summary().find("last known"), std::string::npos) << driver.summary();
    // The listener goes first. If the deck still accepted connections, the driver would soon be
    // back and the state under test would pass.
    deck.stopListening();
    deck.closeAll();
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "reconnecting"; }));
    EXPECT_EQ(driver.lastKnownSince(), std::optional<std::string>("09:14:03.120"));
    // The values from before the loss are kept and still shown; only the words in front of them
    // say that they are no longer current.
    EXPECT_EQ(driver.summary(), "HyperDeck 101 at 127.0.0.1:" + std::to_string(port) +
                                    ": reconnecting; last known when the link was lost at 09:14:03.120: stopped on "
                                    "disk 1; disk 1 mounted 14400 s, disk 2 empty 0 s; 2 clips");
}

// 8: a name a deck would take and not record under is refused before it goes.
TEST_F(NetworkDeckTest, AClipNameADeckCannotTakeIsRefusedAndARepeatedOneMadeUnique) {
    ScriptedDeck deck(io, clock);
    deck.answer = [](const std::string& line) {
        if (line.rfind("record", 0) == 0) return std::string("200 ok\r\n");
        return standardAnswer(line);
    };
    NetworkDeck& driver = startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    const std::size_t setUp = deck.received.size();
    // Eight names, each holding one character that is refused. Together with the overlong name
    // below they make the nine refusals counted at the end.
    for (const char* name : {"Rot/2024", "Rot\\2024", "Rot*", "Rot?", "Rot\"x\"", "Rot<", "Rot>", "Rot|x"}) {
        write(slots::recordSlot, name);
    }
    // One byte past the limit of 200, so a check that is off by one shows.
    write(slots::recordSlot, std::string(201, 'x'));
    write(slots::recordSlot, "ZiD_Rot_2024-03-05T09-00-10");
    write(slots::recordSlot, "ZiD_Rot_2024-03-05T09-00-10");  // a retry within the same second
    write(slots::recordSlot, "ZiD_Rot_2024-03-05T09-00-10");
    // The first use of a name goes out as it is, the second with "-2" and the third with "-3".
    // `clipName` follows only what the deck has accepted, so waiting for the third means that all
    // three were sent and answered.
    ASSERT_TRUE(runUntil([&] { return driver.clipName() == "ZiD_Rot_2024-03-05T09-00-10-3"; })) << allNarration();
    EXPECT_EQ(withoutIdleTraffic(deck.received, setUp),
              (std::vector<std::string>{"record: name: ZiD_Rot_2024-03-05T09-00-10",
                                        "record: name: ZiD_Rot_2024-03-05T09-00-10-2",
                                        "record: name: ZiD_Rot_2024-03-05T09-00-10-3"}));
    EXPECT_TRUE(narrated("refuses the clip name \"Rot/2024\": it holds \"/\", which no file name on a deck's disk may "
                         "hold (a deck takes the command and records nothing); sends nothing"))
        << allNarration();
    EXPECT_TRUE(narrated("it is 201 bytes long, longer than the 200")) << allNarration();
    EXPECT_EQ(narrationTimes("refuses the clip name").size(), 9u);
}

TEST_F(NetworkDeckTest, TheAutomaticsWritesBecomeCommands) {
    ScriptedDeck deck(io, clock);
    deck.answer = [](const std::string& line) {
        if (line.rfind("record", 0) == 0 || line == "stop") return std::string("200 ok\r\n");
        return standardAnswer(line);
    };
    NetworkDeck& driver = startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    const std::size_t setUp = deck.received.size();

    write(slots::recordSlot, "ZiD_Rot_2024-03-05T09-00-10");
    write(slots::transportSlot, "stop");
    write(slots::transportSlot, "play");                 // no command there
    write(slots::speedSlot, "100");                      // nor there
    recorder->onWrite(*host, kDeckDevice, slots::watchdogSlot, "1", false);
    write(slots::recordSlot, "take\r\nstop");            // a second command
    write(slots::recordSlot, "take slot id: 2");         // a second parameter
    write(slots::recordSlot, "");
    write(slots::recordSlot, "take 2");
    // Commands are answered in the order they were written, so once the last write has been
    // accepted, all those before it have been sent, ignored or refused.
    ASSERT_TRUE(runUntil([&] { return driver.clipName() == "take 2"; }));
    // Nine writes, three commands. A line end in a name would start a second command on the wire
    // and a colon could start a second parameter, so such names are refused whole, not cut short.
    // An empty name sends nothing.
    EXPECT_EQ(withoutIdleTraffic(deck.received, setUp),
              (std::vector<std::string>{"record: name: ZiD_Rot_2024-03-05T09-00-10", "stop", "record: name: take 2"}));
    // The line end is narrated in escaped form, so that one refusal stays one line of narration.
    EXPECT_TRUE(narrated("refuses the clip name \"take\\r\\nstop\": it holds a line end")) << allNarration();
    EXPECT_TRUE(narrated("refuses the clip name \"take slot id: 2\": it holds a colon")) << allNarration();
    EXPECT_TRUE(narrated("ignores \"play\" in slot 3: no command there")) << allNarration();
    EXPECT_EQ(host->slotValue(kDeckDevice, slots::watchdogSlot), "") << "never echoed";

    // Held down: dropped, narrated, nothing sent; then back.
    ASSERT_TRUE(driver.disconnect());
    // No io has run since the call: `disconnect` publishes the state itself and does not wait for
    // the socket to close.
    EXPECT_EQ(slot(slots::connectionSlot), "disconnected");
    write(slots::recordSlot, "while down");
    EXPECT_TRUE(narrated("deck disconnected: drops \"while down\" in slot 5")) << allNarration();
    EXPECT_FALSE(driver.operate(slots::Transport::play)) << "nothing to tell it to";
    runFor(60000);
    EXPECT_EQ(deck.accepted, 1) << "held down: no attempt of its own, however long the back-off would be";
    ASSERT_TRUE(driver.reconnect());
    EXPECT_EQ(slot(slots::connectionSlot), "reconnecting");
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 2 && connected(); }));
    // What is written while the link is held down is dropped for good and not kept for the next
    // link. Sent late, it would start a recording that nobody expects any more.
    EXPECT_EQ(deck.count("record: name: while down"), 0);
}

TEST_F(NetworkDeckTest, TheDecksRefusalIsNarratedWithItsCommand) {
    ScriptedDeck deck(io, clock);
    deck.answer = [](const std::string& line) {
        if (line == "record: name: Full") return std::string("104 disk full\r\n");
        if (line == "stop") return std::string("150 invalid state\r\n");
        return standardAnswer(line);
    };
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    // Cleared after the set-up, so that the check for no changes below covers only the two refused
    // commands.
    changes.all.clear();
    write(slots::recordSlot, "Full");
    write(slots::transportSlot, "stop");
    // The stop was written second, so its refusal means that the record's has come in too.
    ASSERT_TRUE(runUntil([&] { return narrated("the deck refused stop: 150 invalid state"); })) << allNarration();
    EXPECT_TRUE(narrated("the deck refused record: name: Full: 104 disk full")) << allNarration();
    EXPECT_TRUE(changes.all.empty()) << "the transport that does not change says it";
    // A refused name is not taken over. Nothing was recorded earlier in this test, so the clip
    // name is still empty.
    EXPECT_EQ(recorder->clipName(), "");
    EXPECT_TRUE(connected());
}

TEST_F(NetworkDeckTest, ASlowDeckDoesNotPileCommandsUp) {
    ScriptedDeck deck(io, clock);
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    deck.answering = false;
    // No io runs between these writes, so nothing is answered meanwhile. Take 1 goes out, takes 2
    // to 65 fill the 64 places in the queue, and takes 66 to 70 find it full.
    for (int take = 1; take <= 70; ++take) write(slots::recordSlot, "take " + std::to_string(take));
    // One in flight, 64 waiting, the rest dropped at once.
    EXPECT_TRUE(narrated("64 commands already wait for the deck: drops record: name: take 66")) << allNarration();
    EXPECT_TRUE(narrated("drops record: name: take 70"));
    // Take 65 is the last that fits, which fixes the limit from the other side.
    EXPECT_FALSE(narrated("drops record: name: take 65"));
    // The deck never answers: the link goes, and what it had not sent with it.
    ASSERT_TRUE(runUntil([&] { return slot(slots::connectionSlot) == "disconnected"; }));
    EXPECT_TRUE(narrated("the link was lost: record: name: take 65 was not sent")) << allNarration();
    deck.answering = true;
    ASSERT_TRUE(runUntil([&] { return deck.accepted >= 2 && settledUp(); }));
    settle();
    // Take 2 was first in the queue and would be the first to go out if the queue outlived the
    // link. The settling before this gives it time to show up.
    EXPECT_EQ(deck.count("record: name: take 2"), 0) << "a new link starts afresh";
}

// Whoever sees "disconnected" may write at once (the host delivers to the
// driver within the publish): that write belongs to no link.
TEST_F(NetworkDeckTest, AWriteInAnswerToALossIsNotKeptForTheNextLink) {
    struct WritesOnLoss final : panelhost::HostObserver {
        std::function<void()> onLoss;
        void onSlotChanged(int32_t device, int32_t slotNumber, const std::string& value) override {
            // `onLoss` is still empty while the driver starts. The "disconnected" published at
            // that point therefore writes nothing; only the later loss does.
            if (device == kDeckDevice && slotNumber == slots::connectionSlot && value == "disconnected" && onLoss) {
                onLoss();
            }
        }
    } observer;
    host->addObserver(observer);
    ScriptedDeck deck(io, clock);
    startRecorder(deck.port());
    ASSERT_TRUE(runUntil([&] { return settledUp(); }));
    // The write reaches the driver while it is still publishing the loss. It must by then regard
    // the link as gone and its queue as closed, or the command would be put in line and sent on
    // the next link.
    observer.onLoss = [&] { write(slots::recordSlot, "in answer"); };
    deck.closeAll();
    ASSERT_TRUE(runUntil([&] { return deck.accepted == 2 && settledUp(); }));
    EXPECT_TRUE(narrated("drops \"in answer\"")) << allNarration();
    EXPECT_EQ(deck.count("record: name: in answer"), 0);
    // The host was given a reference to a local object, so it must let go of it before the test's
    // scope ends.
    host->removeObserver(observer);
}

}  // namespace
}  // namespace panelhost_test
