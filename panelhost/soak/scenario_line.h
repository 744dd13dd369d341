// Scenario actions written back as the lines of the scenario language
// (docs/scenario-language.md), so that what a soak did can be run again by
// panelhost scenario: parseScenario reads each line back as the same action.
//
// Pure functions.
#ifndef PANELHOST_SOAK_SCENARIO_LINE_H
#define PANELHOST_SOAK_SCENARIO_LINE_H

#include <string>

#include "panelhost/scenario/scenario.h"

namespace panelhost::soak {

// The line of an action: "studio 2", "fault remaining 1 400", "use
// studio2_rot", "instance studio1_rot", ... Throws std::invalid_argument for
// the actions a soak never takes (show, publish, press).
std::string scenarioLine(const scenario::Action& action);

// A text as the language quotes it: in double quotes with the escapes the
// reader knows (\n, \t, \r, \", \\).
std::string quotedText(const std::string& text);

}  // namespace panelhost::soak

#endif
