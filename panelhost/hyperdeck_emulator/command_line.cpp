#include "panelhost/hyperdeck_emulator/command_line.h"

#include <CLI/CLI.hpp>

#include <optional>

#include "panelhost/app/nearest_name.h"
#include "panelhost/app/usage_line.h"
#include "panelhost/hyperdeck_emulator/console.h"
#include "panelhost/hyperdeck_emulator/deck_model.h"

#ifndef PANELHOST_VERSION
#define PANELHOST_VERSION "unknown"
#endif

namespace panelhost::deckemu {

namespace {

const char* const programName = "hyperdeck-emulator";

const char* const exitStatuses =
    "Exit status: 0 after quit on standard input, SIGINT or SIGTERM (the connections closed first); 2 bad\n"
    "usage or an address it cannot listen on.";

EmulatorUsageError usage(const std::string& problem) {
    return EmulatorUsageError(app::usageLine(problem, programName));
}

// A whole number from `low` to `high`, as --NAME gives it.
long long numberOf(const std::string& name, const std::string& text, long long low, long long high) {
    const std::string range = name + " is " + std::to_string(low) + " to " + std::to_string(high);
    if (text.empty()) throw usage(name + " needs a value");
    if (text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw usage(range + ", not " + text);
    }
    const long long value = std::stoll(text);
    if (value < low || value > high) throw usage(range + ", not " + text);
    return value;
}

}  // namespace

EmulatorCommandLine parseEmulatorCommandLine(const std::vector<std::string>& args) {
    EmulatorCommandLine line;
    const ServerOptions defaults;
    std::string port = std::to_string(defaults.port);
    std::string listen = defaults.listenAddress;
    std::string secondsPerTick = std::to_string(defaults.secondsPerTick);
    std::string slots = std::to_string(defaults.slotCount);
    bool remoteOff = false;
    bool verbose = false;

    CLI::App app("An emulated disk recorder deck on the network, for tests of its clients.", programName);
    app.set_version_flag("--version", std::string(programName) + " " + PANELHOST_VERSION, "Print the version and exit");
    app.allow_extras();
    app.allow_windows_style_options(false);
    app.add_option("--port", port, "TCP port to listen on; 0 picks a free one (default " + port + ")")
        ->type_name("PORT");
    app.add_option("--listen", listen, "Address to listen on (default " + listen + ")")->type_name("ADDR");
    app.add_option("--seconds-per-tick", secondsPerTick,
                   "Deck seconds of record time counted down each real second, 1 to 86400 (default " +
                       secondsPerTick + ")")
        ->type_name("N");
    app.add_option("--slots", slots,
                   "Slots of the deck, 1 to " + std::to_string(maxSlotCount) +
                       ", each with a card (Media N: 4, 3, 2, 1 and 1 hours of record time); device info says "
                       "the count (default " + slots + ")")
        ->type_name("N");
    app.add_flag("--remote-off", remoteOff,
                 "Remote control off from the start: commands that act answer 111 until a client sends "
                 "remote: enable: true (or the console's fault remote-disabled off)");
    app.add_flag("--verbose", verbose, "Print every command and reply");
    app.footer(std::string("Standard input, one a line:\n") + consoleHelp + "\n" + exitStatuses);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        line.action = EmulatorCommandLine::Action::help;
        line.text = app.help();
        return line;
    } catch (const CLI::CallForVersion& version) {
        line.action = EmulatorCommandLine::Action::version;
        line.text = std::string(version.what()) + "\n";
        return line;
    } catch (const CLI::ArgumentMismatch& error) {
        throw usage(app::plainArgumentCount(error.what()));
    } catch (const CLI::ParseError& error) {
        throw usage(error.what());
    }
    for (const std::string& extra : app.remaining(true)) {
        if (extra.size() > 1 && extra[0] == '-') {
            std::vector<std::string> names;
            for (const CLI::Option* option : app.get_options()) {
                for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
            }
            const std::string typed = extra.substr(0, extra.find('='));
            const std::optional<std::string> near = app::nearestName(typed, names);
            throw usage("unknown option " + extra + (near ? ", did you mean " + *near + "?" : ""));
        }
        throw usage(std::string(programName) + " takes no argument " + extra);
    }
    if (listen.empty()) throw usage("--listen needs a value");
    line.server.listenAddress = listen;
    line.server.port = static_cast<uint16_t>(numberOf("--port", port, 0, 65535));
    line.server.secondsPerTick = numberOf("--seconds-per-tick", secondsPerTick, 1, 86400);
    line.server.slotCount = static_cast<int>(numberOf("--slots", slots, 1, maxSlotCount));
    line.server.remoteOff = remoteOff;
    line.server.logTraffic = verbose;
    return line;
}

}  // namespace panelhost::deckemu
