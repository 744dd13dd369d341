// The instance names a scenario's steps use, checked against the facility
// of each run before anything runs: a misspelt name is then a malformed
// scenario, said with every other one at once, rather than a failed step
// of a run that has already started.
#ifndef PANELHOST_SCENARIO_INSTANCE_NAMES_CHECK_H
#define PANELHOST_SCENARIO_INSTANCE_NAMES_CHECK_H

#include <string>

#include "panelhost/scenario/scenario.h"

namespace panelhost::scenario {

// Throws ScenarioFileError (scenario_parser.h), a problem for each step of
// `scenario` whose slot names an instance that its run's facility has not
// with a device and an offset (expect slot, publish, show slot), or whose
// use names no composite instance of it. A run's facility is its own or
// `defaultFacility`, with the instances document a facility-file line puts
// in place. A document that cannot be read is left for the run to say.
void checkInstanceNames(const Scenario& scenario, const std::string& defaultFacility);

}  // namespace panelhost::scenario

#endif
