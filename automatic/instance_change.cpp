// Changing to the composite instance the parent names: the resolution finds
// and checks the devices; here they are reported or taken into use.
#include "automatic/deckcue.h"
#include "automatic/log_text.h"
#include "automatic/state_names.h"
#include "instances/composite_resolution.h"

// Looks up the devices behind a composite instance name and switches to them only when the whole
// resolution succeeds. A failure is logged and shown on the panel, while the devices already in
// use stay registered. The result, 0 for success and 1 for failure, tells onParentMessage whether
// to register the new devices.
int Deckcue::resolveInstance(velk_string name) {
    log.logWrite("Composite instance name is " + onOneLine(name));
    const CompositeResolution found = resolveComposite(
        name, [this](const velk_string& instance, int* device, int* offset) {
            return instanceLookup(instance, device, offset);
        });
    if (found.resolved) {
        commitInstance(found);
        return 0;
    }
    for (const velk_string& line : found.failureLines) log.logWrite(line);
    for (const int r : found.missingMembers) {
        const InstanceRole& role = instanceRoles[r];
        textPut("text", "[Invalid] " + found.roles[r].instance, panelId, role.nameControl);
        textPut("text", "", panelId, role.deviceControl);
        textPut("text", "", panelId, role.offsetControl);
    }
    stateSet(panelId, "MajorError");
    return 1;
}

void Deckcue::commitInstance(const CompositeResolution& found) {
    const bool sameRecorder = instanceResolved && found.roles[hyperdeckRole].device == hyperdeckDevice &&
                              found.roles[hyperdeckRole].offset == hyperdeckOffset;
    leaveRecorderAndStudio(sameRecorder);
    recorderKept = sameRecorder;
    if (!sameRecorder) {
        // What stood of the old recorder is not the new one's: its
        // connection is taken as it first comes, reported if it is not
        // connected, and its driver is watched anew.
        failures = StandingFailures();
        commsState = connectionUnknown;
        previousCommsState = connectionNotShown;
        connectionHeard = false;
    }
    unregisterDevices();
    for (int r = 0; r < roleCount; ++r) {
        const InstanceRole& role = instanceRoles[r];
        const RoleAddress& address = found.roles[r];
        textPut("text", address.instance, panelId, role.nameControl);
        textPut("text", velk_string(address.device), panelId, role.deviceControl);
        textPut("text", velk_string(address.offset), panelId, role.offsetControl);
    }
    instanceName = found.name;
    hyperdeckDevice = found.roles[hyperdeckRole].device;
    hyperdeckOffset = found.roles[hyperdeckRole].offset;
    studioDevice = found.roles[studioStatusRole].device;
    studioOffset = found.roles[studioStatusRole].offset;
    errorFlagDevice = found.roles[errorFlagRole].device;
    errorFlagOffset = found.roles[errorFlagRole].offset;
    errorMessageDevice = found.roles[errorMessageRole].device;
    errorMessageOffset = found.roles[errorMessageRole].offset;
}
