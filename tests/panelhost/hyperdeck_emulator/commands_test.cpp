// The emulated deck over loopback: the banner, each command in both forms,
// notifications to the clients that asked for them, the watchdog, and what
// it does with input that breaks the rules.
#include <gtest/gtest.h>

#include "panelhost/hyperdeck/message.h"
#include "tests/panelhost/hyperdeck_emulator/emulator_fixture.h"

namespace panelhost {
namespace deckemu {
namespace testing {
namespace {

TEST_F(DeckEmulator, GreetsAtOnceWithTheBannerInOneWrite) {
    LoopbackClient client(io, endpoint);
    Response banner = client.next();
    EXPECT_EQ(banner.code, 500);
    EXPECT_EQ(banner.text, "connection info");
    EXPECT_EQ(value(banner, "protocol version"), "1.11");
    EXPECT_EQ(value(banner, "model"), modelName);
    ASSERT_FALSE(client.reads().empty());
    EXPECT_EQ(client.reads().front(),
              "500 connection info:\r\nprotocol version: 1.11\r\nmodel: " + std::string(modelName) + "\r\n\r\n")
        << "the whole banner, CR LF, in the first read: one write";

    client.send("transport info\r\n");
    client.next();
    EXPECT_EQ(client.reads().back().substr(0, 20), "208 transport info:\r");
    EXPECT_EQ(client.reads().back().substr(client.reads().back().size() - 4), "\r\n\r\n")
        << "a multi-line reply arrives whole too";
}

struct CommandRow {
    const char* reason;
    std::string command;
    int code;
    std::string key = "";  // a parameter of the reply to check, and its value
    std::string expected = "";
};

const CommandRow commandRows[] = {
    {"ping", "ping\r\n", 200},
    {"transport info of a fresh deck", "transport info\r\n", 208, "status", "preview"},
    {"transport info names the active slot", "transport info\r\n", 208, "slot id", "1"},
    {"slot info of the active slot", "slot info\r\n", 202, "recording time", "14400"},
    {"slot info of a slot, one-line form", "slot info: slot id: 2\r\n", 202, "volume name", "Media 2"},
    {"slot info of a slot, multi-line form", "slot info:\r\nslot id: 2\r\n\r\n", 202, "slot id", "2"},
    {"slot info of a slot that does not exist", "slot info: slot id: 3\r\n", 102},
    {"slot info of no number", "slot info: slot id: one\r\n", 102},
    {"clips count of an empty card", "clips count\r\n", 214, "clip count", "0"},
    {"configuration has a file format", "configuration\r\n", 211, "file format", "QuickTimeProResHQ"},
    {"device info", "device info\r\n", 204, "protocol version", "1.11"},
    {"bare notify gives the flags, all off at first", "notify\r\n", 209, "transport", "false"},
    {"notify lists the newer flags too", "notify\r\n", 209, "display timecode", "false"},
    {"remote info", "remote\r\n", 210, "enabled", "true"},
    {"a notify flag that is no boolean", "notify: transport: yes\r\n", 102},
    {"a watchdog period that is no number", "watchdog: period: soon\r\n", 102},
    {"a watchdog without its period", "watchdog\r\n", 100},
    {"play with nothing recorded", "play\r\n", 107},
    {"play at a speed that is no number", "play: speed: fast\r\n", 102},
    {"an unknown command", "frobnicate\r\n", 100},
    {"a known command with a key it does not take", "record: title: x\r\n", 101},
    {"a one-line value with no key", "slot info: 2\r\n", 100},
    {"a protocol command the emulator does not carry out", "disk list\r\n", 103},
    {"a line of control characters", "\x01\x02\x7f\r\n", 100},
};

TEST_F(DeckEmulator, AnswersEachCommand) {
    auto client = connect();
    for (const CommandRow& row : commandRows) {
        client->send(row.command);
        Response response = client->next();
        EXPECT_EQ(response.code, row.code) << row.reason;
        if (!row.key.empty()) {
            EXPECT_EQ(value(response, row.key.c_str()), row.expected) << row.reason;
        }
    }
}

TEST_F(DeckEmulator, RecordsANamedClipAndStops) {
    auto client = connectNotified("transport: true");
    client->ask("record: name: take 1\r\n", 200);
    Response change = client->next();
    EXPECT_EQ(change.code, 508) << "after the reply";
    EXPECT_EQ(value(change, "status"), "record");
    EXPECT_EQ(value(change, "clip id"), "1");
    EXPECT_EQ(value(change, "slot id"), "1") << "with the other transport fields";

    EXPECT_EQ(value(client->ask("transport info\r\n", 208), "status"), "record");
    EXPECT_EQ(value(client->ask("clips count\r\n", 214), "clip count"), "1");
    EXPECT_EQ(client->codesUntilPing(), std::vector<int>{200}) << "no 508 while nothing changes";

    client->ask("record\r\n", 200);
    EXPECT_EQ(client->codesUntilPing(), std::vector<int>{200}) << "record while recording changes nothing";

    client->ask("stop\r\n", 200);
    EXPECT_EQ(value(client->next(), "status"), "stopped");
    client->ask("stop\r\n", 200);
    EXPECT_EQ(client->codesUntilPing(), std::vector<int>{200}) << "a second stop is no change";

    client->ask("record:\r\nname: take 2\r\n\r\n", 200);
    EXPECT_EQ(value(client->next(), "clip id"), "2") << "the multi-line form records a new clip";
    EXPECT_EQ(server->deck().slot(1).clips, (std::vector<std::string>{"take 1", "take 2"}));
}

TEST_F(DeckEmulator, PlaysWhatWasRecorded) {
    auto client = connectNotified("transport: true");
    client->ask("record\r\n", 200);
    client->next();
    client->ask("play\r\n", 150);  // not while recording
    client->ask("stop\r\n", 200);
    client->next();
    client->ask("play: speed: 50\r\n", 200);
    Response change = client->next();
    EXPECT_EQ(value(change, "status"), "play");
    EXPECT_EQ(value(change, "speed"), "50");
    EXPECT_EQ(server->deck().slot(1).clips, std::vector<std::string>{"Take 0001"}) << "a clip without a name gets one";
}

TEST_F(DeckEmulator, NotifiesOnlyTheKindsEachClientAskedFor) {
    auto transportOnly = connectNotified("transport: true");
    auto slotOnly = connectNotified("slot: true");
    auto none = connect();
    EXPECT_EQ(value(transportOnly->ask("notify\r\n", 209), "transport"), "true");
    EXPECT_EQ(value(transportOnly->ask("notify\r\n", 209), "slot"), "false");

    none->ask("record: name: x\r\n", 200);
    server->elapse(2);  // the record time counts down: a slot notification

    EXPECT_EQ(transportOnly->codesUntilPing(), (std::vector<int>{508, 200}));
    EXPECT_EQ(slotOnly->codesUntilPing(), (std::vector<int>{502, 200}));
    EXPECT_EQ(none->codesUntilPing(), std::vector<int>{200}) << "the client that recorded asked for nothing";

    slotOnly->ask("notify: slot: false\r\n", 200);
    server->elapse(1);
    EXPECT_EQ(slotOnly->codesUntilPing(), std::vector<int>{200}) << "switched off again";
}

TEST_F(DeckEmulator, CountsRecordTimeDownAndStopsWhenItRunsOut) {
    auto client = connectNotified("transport: true slot: true");
    client->ask("record\r\n", 200);
    client->next();  // 508 record

    server->elapse(5);
    Response slot = client->next();
    EXPECT_EQ(slot.code, 502);
    EXPECT_EQ(value(slot, "slot id"), "1");
    EXPECT_EQ(value(slot, "recording time"), "14395");
    EXPECT_EQ(value(client->ask("slot info: slot id: 2\r\n", 202), "recording time"), "10800")
        << "only the active slot";

    server->deck().setRecordingTime(1, 3);
    EXPECT_EQ(value(client->next(), "recording time"), "3");
    server->elapse(5);
    EXPECT_EQ(value(client->next(), "recording time"), "0");
    Response stopped = client->next();
    EXPECT_EQ(stopped.code, 508);
    EXPECT_EQ(value(stopped, "status"), "stopped") << "a full card ends the recording";
    client->ask("record\r\n", 104);
}

class DeckEmulatorWithCountdown : public DeckEmulator {
protected:
    static ServerOptions options() {
        ServerOptions o = testOptions();
        o.countdownPeriod = std::chrono::milliseconds(5);
        o.secondsPerTick = 60;
        return o;
    }
    DeckEmulatorWithCountdown() : DeckEmulator(options()) {}
};

TEST_F(DeckEmulatorWithCountdown, CountsDownOnItsOwnTimer) {
    auto client = connectNotified("slot: true");
    client->ask("record\r\n", 200);
    Response slot = client->next();
    EXPECT_EQ(slot.code, 502);
    EXPECT_EQ(value(slot, "recording time"), "14340") << "a minute a tick";
}

TEST_F(DeckEmulator, ClosesAClientSilentPastItsWatchdogPeriod) {
    auto client = connect();
    client->ask("watchdog: period: 3\r\n", 200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client->closedWithin());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * watchdogSecond - std::chrono::milliseconds(1))
        << "not before its period";
    EXPECT_EQ(server->connectionCount(), 0u);
}

TEST_F(DeckEmulator, KeepsAClientThatTalksAndOneWithTheWatchdogOff) {
    auto talking = connect();
    auto off = connect();
    talking->ask("watchdog:\r\nperiod: 20\r\n\r\n", 200);
    off->send("watchdog: period: 5\r\nwatchdog: period: 0\r\n");  // in one read: no time between them
    EXPECT_EQ(off->next().code, 200);
    EXPECT_EQ(off->next().code, 200);
    // Pings a fifth of its period apart, for twice its period (and eight
    // times the other's): a scheduling hiccup of most of a period is no failure.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(talking->closedWithin(watchdogSecond * 4));
        talking->ask("ping\r\n", 200);
    }
    EXPECT_FALSE(off->closed());
    off->ask("ping\r\n", 200);
    EXPECT_TRUE(talking->closedWithin()) << "once it stops talking";
}

TEST_F(DeckEmulator, ClosesAClientThatReadsNothingRatherThanQueueForIt) {
    auto client = connectNotified("slot: true");
    client->ask("record\r\n", 200);
    server->deck().setRecordingTime(1, 1000000000);
    // The client reads only while the io_context runs, so from here on the
    // socket's buffers fill, then the deck's queue.
    for (int i = 0; i < 1000000 && server->connectionCount() > 0; ++i) server->elapse(1);
    EXPECT_EQ(server->connectionCount(), 0u) << "closed once its queue is full";
    EXPECT_TRUE(client->closedWithin());
}

// A client's own disconnect waits for the reply to its quit.
TEST_F(DeckEmulator, QuitIsAnsweredAndThenTheConnectionCloses) {
    auto client = connect();
    client->send("quit\r\nping\r\n");
    EXPECT_EQ(client->next().code, 200);
    EXPECT_TRUE(client->closedWithin());
    EXPECT_EQ(client->waiting(), 0u) << "nothing after quit is answered";
    auto next = connect();
    next->ask("ping\r\n", 200);
}

// A burst of commands in one write is answered whole, however many, and the
// client is not taken for one that stops reading.
TEST_F(DeckEmulator, AnswersABurstOfCommandsWithoutClosingTheClient) {
    auto client = connect();
    std::string burst;
    for (int i = 0; i < 2000; ++i) burst += "ping\r\n";
    ASSERT_EQ(burst.size(), 12000u);
    client->send(burst);
    for (int i = 0; i < 2000; ++i) {
        const Response answer = client->next();
        ASSERT_EQ(answer.code, 200) << "answer " << i + 1;
    }
    EXPECT_FALSE(client->closed());
    client->ask("transport info\r\n", 208);
}

TEST(DeckEmulatorSlots, HasAsManySlotsAsItIsGiven) {
    ServerOptions options = testOptions();
    options.slotCount = 5;
    asio::io_context io;
    Server server(io, options);
    LoopbackClient client(io, server.start());
    EXPECT_EQ(client.next().code, 500);
    EXPECT_EQ(value(client.ask("device info\r\n", 204), "slot count"), "5");
    const Response fifth = client.ask("slot info: slot id: 5\r\n", 202);
    EXPECT_EQ(value(fifth, "volume name"), "Media 5");
    EXPECT_EQ(value(fifth, "recording time"), "3600");
    client.ask("slot info: slot id: 6\r\n", 102);
    // Every card out but the last: the deck moves on to it.
    for (int slot = 1; slot <= 4; ++slot) server.deck().ejectCard(slot);
    EXPECT_EQ(server.deck().activeSlot(), 5);
    EXPECT_EQ(value(client.ask("transport info\r\n", 208), "slot id"), "5");
    EXPECT_THROW(DeckModel(0), std::invalid_argument);
    EXPECT_THROW(DeckModel(maxSlotCount + 1), std::invalid_argument);
}

TEST_F(DeckEmulator, ReadsCommandsHoweverTheyAreSplit) {
    auto client = connect();
    for (char c : std::string("slot info:\r\nslot id: 2\r\n\r\n")) client->send(std::string(1, c));
    EXPECT_EQ(value(client->next(), "slot id"), "2") << "one byte at a time";

    client->send("ping\nclips count\r\ntransport in");
    EXPECT_EQ(client->next().code, 200);
    EXPECT_EQ(client->next().code, 214);
    client->send("fo\r\n");
    EXPECT_EQ(client->next().code, 208) << "the rest of a command in the next write";
}

TEST_F(DeckEmulator, AnswersBrokenInputAndReadsOn) {
    auto client = connect();
    client->send(std::string(5000, 'x') + "\r\n");
    EXPECT_EQ(client->next().code, 100) << "an overlong line";
    client->send("notify:\r\ntransport: true\r\nping\r\n");
    EXPECT_EQ(client->next().code, 100) << "a block without its blank line";
    EXPECT_EQ(client->next().code, 200) << "and the command after it";
    const char garbage[] = "\0\xff\xfe garbage: \x01\r\n\r\n\r\n";
    client->send(std::string(garbage, sizeof garbage - 1));
    EXPECT_EQ(client->next().code, 100);
    client->ask("ping\r\n", 200);
    EXPECT_FALSE(client->closed());
}

}  // namespace
}  // namespace testing
}  // namespace deckemu
}  // namespace panelhost
