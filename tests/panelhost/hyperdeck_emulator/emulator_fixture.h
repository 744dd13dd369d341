// The emulator in-process: a server on loopback, any free port, no
// countdown timer (tests pass deck time with elapse()), and watchdog
// seconds of 10 ms so that a period runs out quickly.
#ifndef TESTS_PANELHOST_HYPERDECK_EMULATOR_EMULATOR_FIXTURE_H
#define TESTS_PANELHOST_HYPERDECK_EMULATOR_EMULATOR_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "panelhost/hyperdeck_emulator/server.h"
#include "tests/panelhost/hyperdeck_emulator/loopback_client.h"

namespace panelhost {
namespace deckemu {
namespace testing {

constexpr auto watchdogSecond = std::chrono::milliseconds(10);

inline ServerOptions testOptions() {
    ServerOptions options;
    options.port = 0;
    options.countdownPeriod = std::chrono::milliseconds::zero();
    options.watchdogSecond = watchdogSecond;
    return options;
}

class DeckEmulator : public ::testing::Test {
protected:
    explicit DeckEmulator(ServerOptions options = testOptions())
        : server(std::make_unique<Server>(io, std::move(options))), endpoint(server->start()) {}

    // A client past the banner.
    std::unique_ptr<LoopbackClient> connect() {
        auto client = std::make_unique<LoopbackClient>(io, endpoint);
        EXPECT_EQ(client->next().code, 500) << "the banner first";
        return client;
    }
    // One with these notifications on ("transport: true slot: true").
    std::unique_ptr<LoopbackClient> connectNotified(const std::string& flags) {
        auto client = connect();
        client->ask("notify: " + flags + "\r\n", 200);
        return client;
    }

    asio::io_context io;  // first: it outlives the server
    std::unique_ptr<Server> server;
    asio::ip::tcp::endpoint endpoint;
};

}  // namespace testing
}  // namespace deckemu
}  // namespace panelhost

#endif
