// The emulator's console: one command a line on its standard input, to
// switch faults while clients are connected (docs/deck-emulator.md lists them).
#ifndef PANELHOST_HYPERDECK_EMULATOR_CONSOLE_H
#define PANELHOST_HYPERDECK_EMULATOR_CONSOLE_H

#include <string>
#include <string_view>

#include "panelhost/hyperdeck_emulator/server.h"

namespace panelhost {
namespace deckemu {

struct ConsoleResult {
    std::string output;  // what to print: "ok: ...", "error: ...", or the help
    bool quit = false;
};

// Carries out one line on the server. A line it does not understand
// changes nothing and says why.
ConsoleResult runConsoleLine(Server& server, std::string_view line);

extern const char* const consoleHelp;

}  // namespace deckemu
}  // namespace panelhost

#endif
