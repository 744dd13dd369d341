// panelhost's command line over any arguments (the input split at zero
// bytes, as a program's arguments are): it gives a command line that keeps
// its own rules or a UsageError of one line that says where the help is,
// and never throws anything else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "panelhost/app/command_line.h"
#include "panelhost/facility/network_deck.h"

namespace {

using panelhost::app::CommandLine;
using Mode = CommandLine::Mode;

constexpr std::size_t mostArguments = 64;

void checkLine(const CommandLine& line) {
    if (line.mode == Mode::help || line.mode == Mode::version) check(!line.text.empty());
    if (line.mode == Mode::scenario) check(!line.files.empty());
    if (line.mode == Mode::soak) {
        check(line.soakHours > 0 && line.soakHours <= 24 * 366);
        check(line.automatics >= 1 && line.automatics <= 1000);
    }
    if (line.webGiven) check(!line.web.host.empty() && line.web.port >= 0 && line.web.port <= 65535);
    for (const auto& deck : line.hyperdecks) {
        check(!deck.first.empty());
        try {
            static_cast<void>(panelhost::parseDeckAddress(deck.second));
        } catch (const std::invalid_argument&) {
            check(false);  // taken, so it must read as a deck address
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::vector<std::string> args;
    while (!in.empty() && args.size() < mostArguments) args.push_back(in.text());

    try {
        checkLine(panelhost::app::parseCommandLine(args));
    } catch (const panelhost::app::UsageError& error) {
        const std::string message = error.what();
        check(!message.empty());
        check(message.find("--help") != std::string::npos);
        check(message.find_first_of("\r\n") == std::string::npos);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "parseCommandLine threw other than UsageError: %s\n", error.what());
        std::abort();
    }
    return 0;
}
