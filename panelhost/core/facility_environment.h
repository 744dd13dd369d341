// The environment a script finds its configuration and log folder by:
// CC_ROOT is the facility folder's parent, CC_SYSTEM its last name, so that
// CC_ROOT/CC_SYSTEM is the facility folder itself. VELK_CONFIG_DIR is
// cleared: the configuration library would take the documents from it
// instead of the facility's, while the log stayed in the facility.
//
// Threads: changes the process environment; call it on the host's thread
// while no other thread reads the environment.
#ifndef PANELHOST_CORE_FACILITY_ENVIRONMENT_H
#define PANELHOST_CORE_FACILITY_ENVIRONMENT_H

#include <string>

namespace panelhost {

// `facilityDir` absolute and without a trailing separator. Throws HostError
// when the environment cannot be set.
void setFacilityEnvironment(const std::string& facilityDir);

}  // namespace panelhost

#endif
