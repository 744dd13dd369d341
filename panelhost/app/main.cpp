// panelhost: runs the Deckcue plug-in against a simulated facility.
//   panelhost demo | scenario FILE... | run     (panelhost help for the options)
#include <iostream>
#include <string>
#include <vector>

#include "panelhost/app/command_line.h"
#include "panelhost/app/input_wait.h"
#include "panelhost/app/modes.h"
#include "panelhost/app/plugin_location.h"

int main(int argc, char** argv) {
    using namespace panelhost::app;
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine line;
    try {
        line = parseCommandLine(args);
    } catch (const UsageError& error) {
        std::cerr << "panelhost: " << error.what() << "\n\n" << usageText();
        return 2;
    }
    const ProgramContext context{runningProgramPath(argc > 0 ? argv[0] : nullptr), PANELHOST_BUILT_PLUGIN,
                                 std::cout, std::cerr};
    try {
        switch (line.mode) {
            case CommandLine::Mode::help:
                std::cout << usageText();
                return 0;
            case CommandLine::Mode::demo:
                return runDemo(line, context);
            case CommandLine::Mode::scenario:
                return runScenarios(line, context);
            case CommandLine::Mode::run:
                return runInteractive(line, context, standardInput);
        }
    } catch (const std::exception& error) {
        // Whatever slipped past the modes' own messages still ends clearly.
        std::cerr << "panelhost: " << error.what() << '\n';
        return 2;
    }
    return 2;
}
