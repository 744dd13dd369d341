// hyperdeck-emulator's command line: where it listens, the deck it is, and
// whether it prints its traffic. Said as panelhost says its own: a usage
// error is one line with where the help is, --help shows the defaults,
// --version the project's version. Pure: parsing touches nothing.
#ifndef PANELHOST_HYPERDECK_EMULATOR_COMMAND_LINE_H
#define PANELHOST_HYPERDECK_EMULATOR_COMMAND_LINE_H

#include <stdexcept>
#include <string>
#include <vector>

#include "panelhost/hyperdeck_emulator/server.h"

namespace panelhost::deckemu {

// A command line that cannot be used; what() is one line that says why and
// where the help is ("--port is 0 to 65535, not 70000 (try
// hyperdeck-emulator --help)"), without the program's name.
class EmulatorUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EmulatorCommandLine {
    // help and version only print `text` and end with 0.
    enum class Action { run, help, version };
    Action action = Action::run;
    std::string text;
    // --listen, --port, --seconds-per-tick, --slots, --remote-off;
    // --verbose sets logTraffic.
    ServerOptions server;
};

// `args` without the program name. Throws EmulatorUsageError.
EmulatorCommandLine parseEmulatorCommandLine(const std::vector<std::string>& args);

}  // namespace panelhost::deckemu

#endif
