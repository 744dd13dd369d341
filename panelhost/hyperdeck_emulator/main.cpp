// hyperdeck-emulator: a deck on the network for the panel host's driver and
// other clients to talk to. Its first line of output is always
// "listening on ADDRESS:PORT"; it runs until "quit" on its standard input,
// SIGINT or SIGTERM, then closes its connections and exits 0.
#include <CLI/CLI.hpp>
#include <asio.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

    CLI::App app{"An emulated disk recorder deck on the network, for tests of its clients."};
    int port = 9993;
    std::string listen = "127.0.0.1";
    int64_t secondsPerTick = 1;
    int slots = 2;
    bool remoteOff = false;
    bool verbose = false;
    app.add_option("--port", port, "TCP port to listen on; 0 picks a free one")->check(CLI::Range(0, 65535));
    app.add_option("--listen", listen, "address to listen on");
    app.add_option("--seconds-per-tick", secondsPerTick,
                   "deck seconds of record time counted down each real second")
        ->check(CLI::Range(int64_t{1}, int64_t{86400}));
    app.add_option("--slots", slots,
                   "slots of the deck, each with a card (Media N: 4, 3, 2, 1 and 1 hours of record time); "
                   "device info says the count")
        ->check(CLI::Range(1, maxSlotCount));
    app.add_flag("--remote-off", remoteOff,
                 "remote control off from the start: commands that act answer 111 until a client sends "
                 "remote: enable: true (or the console's fault remote-disabled off)");
    app.add_flag("--verbose", verbose, "print every command and reply");
    app.footer(std::string("Standard input, one a line:\n") + consoleHelp);
    CLI11_PARSE(app, argc, argv);

    asio::io_context io;
    ServerOptions options;
    options.listenAddress = listen;
    options.port = static_cast<uint16_t>(port);
    options.secondsPerTick = secondsPerTick;
    options.slotCount = slots;
    options.remoteOff = remoteOff;
    options.logTraffic = verbose;
    options.log = say;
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
