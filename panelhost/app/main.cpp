// panelhost: runs the Deckcue plug-in against a simulated facility.
//   panelhost demo | scenario FILE... | run | soak | explore    (panelhost --help for the options)
#include <iostream>
#include <string>
#include <vector>

#include "panelhost/app/command_line.h"
#include "panelhost/app/error_after_output.h"
#include "panelhost/app/input_wait.h"
#include "panelhost/app/modes.h"
#include "panelhost/app/plugin_location.h"
#include "panelhost/app/termination.h"

namespace {

int runMode(const panelhost::app::CommandLine& line, const panelhost::app::ProgramContext& context) {
    using namespace panelhost::app;
    try {
        switch (line.mode) {
            case CommandLine::Mode::help:
            case CommandLine::Mode::version:
                context.out << line.text;
                return 0;
            case CommandLine::Mode::demo:
                return runDemo(line, context);
            case CommandLine::Mode::scenario:
                return runScenarios(line, context);
            case CommandLine::Mode::run:
                return runInteractive(line, context, standardInput);
            case CommandLine::Mode::soak:
                return runSoak(line, context);
            case CommandLine::Mode::explore:
                return runExplore(line, context);
        }
    } catch (const std::exception& error) {
        // Whatever slipped past the modes' own messages still ends clearly.
        context.err << "panelhost: " << error.what() << '\n';
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace panelhost::app;
    termination::install();
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine line;
    try {
        line = parseCommandLine(args);
    } catch (const UsageError& error) {
        std::cerr << "panelhost: " << error.what() << '\n';
        return 2;
    }
    int status = 0;
    {
        // Standard output through a buffer that notices a reader that left;
        // a terminal stays with the C library's stream, which the console's
        // line editor writes to as well.
        termination::OutputBuffer outBuffer(1);
        std::ostream buffered(&outBuffer);
        std::ostream& out = termination::isTerminal(1) ? std::cout : buffered;
        // Standard error after what standard output holds, so that the two
        // keep the order of events in a pipe or a file.
        ErrorAfterOutput errBuffer(*out.rdbuf(), *std::cerr.rdbuf());
        std::ostream err(&errBuffer);
        err.setf(std::ios::unitbuf);
        const ProgramContext context{runningProgramPath(argc > 0 ? argv[0] : nullptr), PANELHOST_BUILT_PLUGIN, out,
                                     err};
        status = runMode(line, context);
        out.flush();
        err.flush();
    }
    const termination::Cause cause = termination::requested();
    if (cause == termination::Cause::interrupt || cause == termination::Cause::terminate) {
        std::cerr << "panelhost: stopped by " << termination::signalName(cause) << '\n';
    }
    return termination::exitStatus(status);
}
