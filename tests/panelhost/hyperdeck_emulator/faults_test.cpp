// Each fault of the emulated deck, switched through the library while
// clients are connected, as the console switches them.
#include <gtest/gtest.h>

#include <vector>

#include "panelhost/hyperdeck_emulator/console.h"

#include "tests/panelhost/hyperdeck_emulator/emulator_fixture.h"

namespace panelhost {
namespace deckemu {
namespace testing {
namespace {

TEST_F(DeckEmulator, RejectsASecondClientWhenAskedTo) {
    server->deck().faults().rejectSecondClient = true;
    auto first = connect();
    LoopbackClient second(io, endpoint);
    Response rejected = second.next();
    EXPECT_EQ(rejected.code, 120);
    EXPECT_EQ(rejected.text, "connection rejected");
    EXPECT_TRUE(second.closedWithin()) << "and closed";
    EXPECT_EQ(second.reads().front(), "120 connection rejected\r\n") << "no banner";
    first->ask("ping\r\n", 200);

    first->send("quit\r\n");
    ASSERT_TRUE(first->closedWithin());
    ASSERT_TRUE(runUntil(io, [&] { return server->connectionCount() == 0; }));
    auto third = connect();  // the deck is free again
    third->ask("ping\r\n", 200);
}

TEST_F(DeckEmulator, TakesManyClientsWithoutTheFault) {
    auto first = connect();
    auto second = connect();
    second->ask("ping\r\n", 200);
    EXPECT_EQ(server->connectionCount(), 2u);
}

TEST_F(DeckEmulator, RefusesCommandsThatActWhileRemoteControlIsOff) {
    auto watcher = connectNotified("remote: true");
    auto client = connect();
    client->ask("remote: enable: false\r\n", 200);
    Response change = watcher->next();
    EXPECT_EQ(change.code, 510);
    EXPECT_EQ(value(change, "enabled"), "false");

    for (const char* command : {"record\r\n", "record: name: x\r\n", "stop\r\n", "play\r\n",
                                "configuration: file format: DNxHD220\r\n"}) {
        client->ask(command, 111);
    }
    client->ask("transport info\r\n", 208);  // queries still answer
    client->ask("configuration\r\n", 211);
    EXPECT_EQ(value(client->ask("remote\r\n", 210), "enabled"), "false");

    client->ask("remote: enable: true\r\n", 200);  // a client may switch it back on
    EXPECT_EQ(value(watcher->next(), "enabled"), "true");
    client->ask("record\r\n", 200);

    server->deck().setRemoteEnabled(false);  // the deck's own switch (the console's fault)
    EXPECT_EQ(value(watcher->next(), "enabled"), "false");
    client->ask("stop\r\n", 111);
    EXPECT_EQ(watcher->codesUntilPing(), std::vector<int>{200}) << "one 510 a change";
}

struct RecordFaultRow {
    const char* reason;
    void (*set)(DeckModel& deck);
    int code;
};

const RecordFaultRow recordFaultRows[] = {
    {"a full disk", [](DeckModel& deck) { deck.faults().diskFull = true; }, 104},
    {"no disk", [](DeckModel& deck) { deck.faults().noDisk = true; }, 105},
    {"no input", [](DeckModel& deck) { deck.setNoInput(true); }, 110},
    {"both cards ejected", [](DeckModel& deck) {
         deck.ejectCard(1);
         deck.ejectCard(2);
     }, 105},
    {"no record time left", [](DeckModel& deck) { deck.setRecordingTime(1, 0); }, 104},
};

TEST(DeckEmulatorRecordFaults, RefuseToRecordAndLeaveTheTransport) {
    for (const RecordFaultRow& row : recordFaultRows) {
        asio::io_context io;
        Server server(io, testOptions());
        asio::ip::tcp::endpoint endpoint = server.start();
        row.set(server.deck());
        LoopbackClient client(io, endpoint);
        EXPECT_EQ(client.next().code, 500);
        client.ask("notify: transport: true\r\n", 200);

        client.ask("record: name: x\r\n", row.code);
        EXPECT_EQ(client.codesUntilPing(), std::vector<int>{200}) << row.reason << ": no transport change";
        EXPECT_EQ(value(client.ask("transport info\r\n", 208), "status"), "preview") << row.reason;
        EXPECT_EQ(server.deck().slot(1).clips.size(), 0u) << row.reason;
    }
}

TEST_F(DeckEmulator, NoInputShowsInTheTransport) {
    auto client = connectNotified("transport: true");
    server->deck().setNoInput(true);
    EXPECT_EQ(value(client->next(), "input video format"), "none");
    server->deck().setNoInput(false);
    EXPECT_EQ(value(client->next(), "input video format"), "1080i50");
    client->ask("record\r\n", 200);
}

TEST_F(DeckEmulator, DropsEveryConnection) {
    auto first = connect();
    auto second = connect();
    server->dropConnections();
    EXPECT_TRUE(first->closedWithin());
    EXPECT_TRUE(second->closedWithin());
    EXPECT_EQ(first->waiting(), 0u) << "without a word";
    auto third = connect();  // and goes on listening
    third->ask("ping\r\n", 200);
}

TEST_F(DeckEmulator, StopsAnsweringWhileSilent) {
    auto client = connectNotified("transport: true");
    client->ask("watchdog: period: 2\r\n", 200);
    server->deck().faults().silent = true;
    const uint64_t read = server->commandsRead();
    client->send("record\r\nping\r\n");
    ASSERT_TRUE(runUntil(io, [&] { return server->commandsRead() == read + 2; })) << "it reads them";
    EXPECT_EQ(client->waiting(), 0u) << "and answers nothing";

    LoopbackClient late(io, endpoint);
    ASSERT_TRUE(runUntil(io, [&] { return server->connectionCount() == 2; }));
    EXPECT_EQ(late.waiting(), 0u) << "not even the banner";
    EXPECT_FALSE(client->closedWithin(watchdogSecond * 2 * 5)) << "nor minds the watchdog";
    EXPECT_EQ(client->waiting(), 0u);

    server->deck().faults().silent = false;
    EXPECT_EQ(value(late.ask("transport info\r\n", 208), "status"), "preview")
        << "the record it read while silent was not carried out";
    EXPECT_TRUE(client->closedWithin()) << "the watchdog counts again";
}

TEST_F(DeckEmulator, StopsRecordingWhenTheCardIsEjected) {
    auto client = connectNotified("transport: true slot: true");
    client->ask("record\r\n", 200);
    client->next();
    server->deck().ejectCard(1);

    Response slot = client->next();
    EXPECT_EQ(slot.code, 502);
    EXPECT_EQ(slot.parameters, (deckwire::Parameters{{"slot id", "1"}, {"status", "empty"}}))
        << "partial: no record time";
    Response transport = client->next();
    EXPECT_EQ(transport.code, 508);
    EXPECT_EQ(value(transport, "status"), "stopped");
    EXPECT_EQ(value(transport, "slot id"), "2") << "the other card is the active one now";

    EXPECT_EQ(value(client->ask("slot info: slot id: 1\r\n", 202), "status"), "empty");
    client->ask("record\r\n", 200);
    EXPECT_EQ(value(client->next(), "slot id"), "2") << "recording goes on the other card";

    server->deck().insertCard(1);
    Response inserted = client->next();
    EXPECT_EQ(value(inserted, "status"), "mounted");
    EXPECT_EQ(value(inserted, "recording time"), "14400");
}

TEST_F(DeckEmulator, AcceptsButDoesNotRecordANameItRefuses) {
    auto client = connectNotified("transport: true");
    server->deck().faults().refusedNameChars = "/#";
    client->ask("record: name: news/late\r\n", 200);
    EXPECT_EQ(client->codesUntilPing(), std::vector<int>{200}) << "ok, and nothing happens";
    EXPECT_EQ(value(client->ask("transport info\r\n", 208), "status"), "preview");
    EXPECT_EQ(value(client->ask("clips count\r\n", 214), "clip count"), "0");

    client->ask("record: name: news late\r\n", 200);
    EXPECT_EQ(value(client->next(), "status"), "record") << "a name without them records";
}

// The deck thinks it told its clients; they must ask.
TEST_F(DeckEmulator, LosesItsTransportNotificationsButAnswersQueries) {
    auto client = connectNotified("transport: true slot: true");
    server->deck().faults().notificationsLost = true;
    client->ask("record\r\n", 200);
    EXPECT_EQ(client->codesUntilPing(), (std::vector<int>{200})) << "no 508 before the ping's answer";
    EXPECT_EQ(value(client->ask("transport info\r\n", 208), "status"), "record");
    server->deck().faults().notificationsLost = false;
    client->ask("stop\r\n", 200);
    EXPECT_EQ(client->codesUntilPing(), (std::vector<int>{508, 200}));
}

// A deck that restarts: nobody can connect until it is back, at the same address.
TEST_F(DeckEmulator, OffLineItClosesEveryConnectionAndTakesNoneUntilBack) {
    auto client = connect();
    server->setOffline(true);
    EXPECT_TRUE(client->closedWithin());
    asio::ip::tcp::socket refused(io);
    std::error_code error;
    refused.connect(endpoint, error);
    EXPECT_TRUE(error) << "nothing listens while it is off line";
    EXPECT_NE(runConsoleLine(*server, "status").output.find("off line"), std::string::npos);
    EXPECT_EQ(runConsoleLine(*server, "fault offline off").output, "ok: offline off");
    auto again = connect();
    again->ask("ping\r\n", 200);
}

TEST(DeckEmulatorRemote, StartsWithRemoteControlOffWhenToldTo) {
    ServerOptions options = testOptions();
    options.remoteOff = true;
    asio::io_context io;
    Server server(io, options);
    LoopbackClient client(io, server.start());
    EXPECT_EQ(client.next().code, 500);
    EXPECT_EQ(value(client.ask("remote\r\n", 210), "enabled"), "false");
    client.ask("record\r\n", 111);
    client.ask("remote: enable: true\r\n", 200);
    client.ask("record\r\n", 200);
}

}  // namespace
}  // namespace testing
}  // namespace deckemu
}  // namespace panelhost
