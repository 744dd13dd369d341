// The facility a soak runs: K composite instances, each with a recorder,
// a studio status slot and error outputs of its own, written as the
// config/instances.xml of a scratch copy of a facility folder (whose panels
// and object settings the automatics use as they are).
//
// Composite N (from 1) is studioN_rot: its recorder hyperdeck_N on device
// 1000+N at offset 0, its studio studioN_txstat at slot 10N of device 201,
// its error outputs rotN_error_flag and rotN_error_msg at slots 1 and 2 of
// device 3000+N.
//
// Pure functions.
#ifndef PANELHOST_SOAK_SOAK_FACILITY_H
#define PANELHOST_SOAK_SOAK_FACILITY_H

#include <string>
#include <vector>

#include "panelhost/soak/invariants.h"

namespace panelhost::soak {

struct SoakComposite {
    std::string name;
    std::string recorder;      // the members' instance names
    std::string studio;
    std::string errorFlag;
    std::string errorMessage;
    int32_t recorderDevice = 0;
    int32_t recorderOffset = 0;
    SlotPlace studioSlot;
    SlotPlace errorFlagSlot;
    SlotPlace errorMessageSlot;
};

// The most composites a soak facility lays out (the studio slots run to 10N).
constexpr int mostSoakComposites = 1000;

// Composites 1 to `count` (1 to mostSoakComposites; std::invalid_argument
// otherwise).
std::vector<SoakComposite> soakComposites(int count);

// The instances document of those composites.
std::string soakInstancesDocument(const std::vector<SoakComposite>& composites);

// Where the automatic of a composite finds its members.
WatchedAutomatic watchedAutomaticOf(const SoakComposite& composite);

}  // namespace panelhost::soak

#endif
