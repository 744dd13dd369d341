// Turns a composite instance name into the HyperDeck, studio-status,
// error-flag and error-message devices and offsets. It only reads and
// checks: what it found, or why it could not be used, is handed back for
// the automatic to commit or report.
#ifndef DECKCUE_INSTANCES_COMPOSITE_RESOLUTION_H
#define DECKCUE_INSTANCES_COMPOSITE_RESOLUTION_H

#include <array>
#include <functional>
#include <vector>

#include "instances/instance_roles.h"
#include "platform/strings.h"

struct RoleAddress {
    velk_string instance;
    int device = 0;
    int offset = 0;
};

struct CompositeResolution {
    velk_string name;  // the composite instance name asked for
    bool resolved = false;
    // In role order. The instance names are set once the composite
    // document has been read; devices and offsets are to be used only
    // when resolved.
    std::array<RoleAddress, roleCount> roles;
    // Why it failed: the lines to log, in order.
    std::vector<velk_string> failureLines;
    // The roles whose member document could not be opened, in role order.
    std::vector<int> missingMembers;
};

// Asks the host for an instance's device and offset; false when it gave
// no answer.
using InstanceLookup = std::function<bool(const velk_string& instance, int* device, int* offset)>;

// Reads the composite document "instances." + name and its four member
// documents, all from one reading of the file made for this call, looks the
// members up and checks every address. Writes nothing anywhere.
CompositeResolution resolveComposite(const velk_string& name, const InstanceLookup& lookup);

#endif
