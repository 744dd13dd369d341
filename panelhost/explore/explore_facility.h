// The facility the explorer runs one automatic in: the soak's first
// composite (soak_facility.h: studio1_rot, its recorder hyperdeck_1, studio
// studio1_txstat, outputs rot1_error_flag and rot1_error_msg) and a twin
// composite, studio1_twin_rot, whose four members are the same instances.
// A new instance names the twin (and then the first again), so the
// automatic takes a new instance on the same recorder, studio and outputs:
// what it owes the facility stays the same across the change, and the
// checker watches one set of devices throughout.
//
// Pure functions.
#ifndef PANELHOST_EXPLORE_EXPLORE_FACILITY_H
#define PANELHOST_EXPLORE_EXPLORE_FACILITY_H

#include <string>

#include "panelhost/soak/soak_facility.h"

namespace panelhost::explore {

// The composite the automatic starts on, with its members.
const soak::SoakComposite& exploredComposite();
// The other composite on the same members.
const std::string& twinComposite();
// The other of the two composites: the one a new instance names.
const std::string& otherComposite(const std::string& current);

// The facility's config/instances.xml.
std::string exploreInstancesDocument();

}  // namespace panelhost::explore

#endif
