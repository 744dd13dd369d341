#include <vector>

#include "panelhost/app/modes.h"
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
    scenario::ScenarioRunner runner(options, context.out, context.err);

    int status = scenario::allHeld;
    int passed = 0;
    for (const scenario::Scenario& one : scenarios) {
        const scenario::ScenarioResult result = runner.run(one);
        if (result.status == scenario::allHeld) ++passed;
        if (result.status > status) status = result.status;
        if (result.status == scenario::notRunnable) break;
    }
    if (scenarios.size() > 1) {
        context.out << "scenarios: " << passed << " passed, " << scenarios.size() - passed << " failed\n";
    }
    return status;
}

}  // namespace panelhost::app
