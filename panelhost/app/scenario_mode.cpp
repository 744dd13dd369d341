#include <ostream>
#include <vector>

#include "panelhost/app/modes.h"
#include "panelhost/app/termination.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/scenario_runner.h"

namespace panelhost::app {

int runScenarios(const CommandLine& line, const ProgramContext& context) {
    // Every file is read first: a malformed one stops everything before any
    // run, so that a typing error is never mistaken for a failing facility.
    std::vector<scenario::Scenario> scenarios;
    bool malformed = false;
    for (const std::string& file : line.files) {
        try {
            scenarios.push_back(scenario::readScenarioFile(file));
        } catch (const scenario::ScenarioFileError& error) {
            context.err << error.what() << '\n';
            malformed = true;
        }
    }
    if (malformed) return scenario::notRunnable;

    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty() || !noRealDecks(facility, context)) return scenario::notRunnable;

    scenario::RunnerOptions options;
    options.pluginPath = plugin;
    options.defaultFacility = facility;
    options.narrate = line.verbose;
    options.detail = line.detail;
    options.keepScratch = line.keep;
    // After Ctrl-C, SIGTERM or a reader that left, the run in progress goes
    // unshown and no other starts.
    termination::QuietOnStop quietOut(context.out);
    termination::QuietOnStop quietErr(context.err);
    std::ostream out(&quietOut);
    std::ostream err(&quietErr);
    scenario::ScenarioRunner runner(options, out, err);

    int status = scenario::allHeld;
    int passed = 0;
    for (const scenario::Scenario& one : scenarios) {
        if (termination::requested() != termination::Cause::none) return status;
        const scenario::ScenarioResult result = runner.run(one);
        if (result.status == scenario::allHeld) ++passed;
        if (result.status > status) status = result.status;
        if (result.status == scenario::notRunnable) break;
    }
    if (termination::requested() != termination::Cause::none) return status;
    if (scenarios.size() > 1) {
        context.out << "scenarios: " << passed << " passed, " << scenarios.size() - passed << " failed\n";
    }
    return status;
}

}  // namespace panelhost::app
