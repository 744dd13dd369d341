// hyperdeck-emulator: a deck on the network for the panel host's driver and
// other clients to talk to. Its first line of output is always
// "listening on ADDRESS:PORT"; it runs until "quit" on its standard input,
// SIGINT or SIGTERM, then closes its connections and exits 0.
#include <asio.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "panelhost/hyperdeck_emulator/command_line.h"
#include "panelhost/hyperdeck_emulator/console.h"
#include "panelhost/hyperdeck_emulator/server.h"

namespace {

void say(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

// The console's lines reach the io_context through here. The reading thread
// blocks in getline and cannot be woken, so it is left to end with the
// process; once main closes the inbox it posts nothing more.
struct Inbox {
    std::mutex mutex;
    asio::io_context* io = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace panelhost::deckemu;

    EmulatorCommandLine line;
    try {
        line = parseEmulatorCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EmulatorUsageError& error) {
        std::cerr << "hyperdeck-emulator: " << error.what() << '\n';
        return 2;
    }
    if (line.action != EmulatorCommandLine::Action::run) {
        std::cout << line.text << std::flush;
        return 0;
    }

    asio::io_context io;
    ServerOptions options = line.server;
    options.log = say;
    const std::string listen = options.listenAddress;
    const int port = options.port;
    Server server(io, options);
    asio::ip::tcp::endpoint endpoint;
    try {
        endpoint = server.start();
    } catch (const std::exception& error) {
        std::cerr << "hyperdeck-emulator: cannot listen on " << listen << ":" << port << ": " << error.what() << '\n';
        return 2;
    }
    const std::string address = endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                                           : endpoint.address().to_string();
    say("listening on " + address + ":" + std::to_string(endpoint.port()));

    asio::signal_set signals(io, SIGINT, SIGTERM);
    auto shutdown = [&]() {
        server.stop();
        std::error_code ignored;
        signals.cancel(ignored);
    };
    signals.async_wait([&](std::error_code error, int signal) {
        if (error) return;
        say(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        shutdown();
    });

    auto inbox = std::make_shared<Inbox>();
    inbox->io = &io;
    std::thread([inbox, &server, &shutdown]() {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::lock_guard<std::mutex> lock(inbox->mutex);
            if (!inbox->io) return;
            asio::post(*inbox->io, [line, &server, &shutdown]() {
                ConsoleResult result = runConsoleLine(server, line);
                if (!result.output.empty()) say(result.output);
                if (result.quit) shutdown();
            });
        }
        // The end of the input is no quit: an emulator started in the
        // background, with nothing on its standard input, keeps running.
    }).detach();

    io.run();
    {
        std::lock_guard<std::mutex> lock(inbox->mutex);
        inbox->io = nullptr;
    }
    say("stopped");
    return 0;
}
