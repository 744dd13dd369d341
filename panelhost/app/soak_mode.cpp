#include "panelhost/app/modes.h"

#include "panelhost/scenario/scenario_runner.h"

namespace panelhost::app {

int runSoak(const CommandLine& line, const ProgramContext& context) {
    (void)line;
    context.err << "panelhost soak: not available in this build\n";
    return scenario::notRunnable;
}

}  // namespace panelhost::app
