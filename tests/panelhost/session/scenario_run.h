// Runs a scenario text with the runner, against the built plug-in and the
// example facility unless the options say otherwise, and keeps what it
// printed. Shared by the runner's test files.
#ifndef DECKCUE_TESTS_PANELHOST_SESSION_SCENARIO_RUN_H
#define DECKCUE_TESTS_PANELHOST_SESSION_SCENARIO_RUN_H

#include <sstream>
#include <string>

#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/scenario_runner.h"

namespace panelhost::session {

using namespace scenario;

struct Ran {
    ScenarioResult result;
    std::string out;
    std::string err;
};

inline Ran runScenario(const std::string& text, RunnerOptions options = {}) {
    if (options.pluginPath.empty()) options.pluginPath = DECKCUE_PLUGIN_PATH;
    if (options.defaultFacility.empty()) options.defaultFacility = exampleFacilityDir();
    std::ostringstream out;
    std::ostringstream err;
    ScenarioRunner runner(options, out, err);
    Ran ran;
    ran.result = runner.run(parseScenario(text, "t.scenario", ""));
    ran.out = out.str();
    ran.err = err.str();
    return ran;
}

inline bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace panelhost::session

#endif
