// The program's modes. Each returns the program's exit status: 0 all
// well, 1 an expectation did not hold, 2 the plug-in, the facility or a
// scenario cannot be used (with a clear message on `err`).
//
// Threads: the calling thread only (on Windows the run mode reads its input
// on a thread of its own, input_wait.h); the modes own everything they make.
#ifndef PANELHOST_APP_MODES_H
#define PANELHOST_APP_MODES_H

#include <memory>
#include <ostream>
#include <string>

#include "panelhost/app/command_line.h"

namespace panelhost::scenario {
class PictureFile;
}  // namespace panelhost::scenario

namespace panelhost::app {

struct ProgramContext {
    std::string programPath;   // the running program, "" when unknown
    std::string builtPlugin;   // the plug-in's path at build time
    std::ostream& out;
    std::ostream& err;
};

int runDemo(const CommandLine& line, const ProgramContext& context);
int runScenarios(const CommandLine& line, const ProgramContext& context);
// Reads commands from the C runtime's descriptor `input` (standard input)
// until "quit" or its end (see input_wait.h), on one event loop with the
// host's timers and the links to real decks (run_loop.h).
int runInteractive(const CommandLine& line, const ProgramContext& context, int input);
// Facility hours in virtual time with random studio changes and faults,
// checking the automatics' promises (soak_mode.cpp).
int runSoak(const CommandLine& line, const ProgramContext& context);
// Every short sequence of a small alphabet of events, then random long
// ones, each checked against the automatic's promises (explore_mode.cpp).
int runExplore(const CommandLine& line, const ProgramContext& context);

// The scenario that `panelhost demo` runs: the shipped demo.scenario, built
// into the program (demo_scenario_text.cpp.in).
const char* demoScenarioText();

// The plug-in and facility the command line asks for (defaults filled in);
// both write the problem to `context.err` and return "" when there is none
// (for the plug-in also when it cannot be loaded: no library, or no export).
std::string pluginFor(const CommandLine& line, const ProgramContext& context);
std::string facilityFor(const CommandLine& line, const ProgramContext& context);
// --timeline FILE, made before the run so that a file that cannot be
// written is known then: true with `file` set (left empty without
// --timeline); false with the problem on `context.err`.
bool pictureFileFor(const CommandLine& line, const ProgramContext& context,
                    std::unique_ptr<scenario::PictureFile>& file);
// For the modes in virtual time, which cannot wait for a real deck: true
// when no recorder instance of the facility in `dir` is a deck; otherwise
// false, with the refusal on `context.err`.
bool noRealDecks(const std::string& dir, const ProgramContext& context);

}  // namespace panelhost::app

#endif
