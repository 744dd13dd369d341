// The four member instances of a composite instance, in the order they are
// always handled, with the panel controls and log texts of each.
#ifndef DECKCUE_INSTANCES_INSTANCE_ROLES_H
#define DECKCUE_INSTANCES_INSTANCE_ROLES_H

#include "platform/strings.h"

enum InstanceRoleIndex { hyperdeckRole = 0, studioStatusRole = 1, errorFlagRole = 2, errorMessageRole = 3 };
constexpr int roleCount = 4;

struct InstanceRole {
    const char* id;                 // the element's "id" attribute
    const char* nameControl;        // panel controls showing the resolution
    const char* deviceControl;
    const char* offsetControl;
    const char* memberMissingText;  // followed by the instance name
    const char* lookupFailedText;
    const char* deviceZeroText;
    const char* offsetZeroText;     // null where offset 0 is allowed
    const char* negativeDeviceText;
    const char* negativeOffsetText;
    // For an error output, the start of its line when it would land on a
    // slot the automatic reads; null for the roles it reads itself.
    const char* outputName;
};

extern const InstanceRole instanceRoles[roleCount];

// The first position 0 to 3 whose id equals `id` exactly, or -1.
int elementIndex(const velk_string (&ids)[roleCount], const velk_string& id);

#endif
