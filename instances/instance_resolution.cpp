// Turns a composite instance name into the HyperDeck, studio-status,
// error-flag and error-message devices and offsets, checking each step and
// committing nothing unless every step succeeds.
#include <array>
#include <memory>

#include "automatic/deckcue.h"
#include "instances/instance_roles.h"
#include "platform/config_documents.h"

namespace {


struct RoleAddress {
    velk_string instance;
    bool found = false;
    int device = 0;
    int offset = 0;
};

}  // namespace

// Compares in order and stops at the first match, so of two elements with the same id the later
// one is not used. With exactly four elements, a repeated id leaves some role without an element,
// and resolveInstance() then fails on that role.
int elementIndex(const velk_string (&ids)[roleCount], const velk_string& id) {
    for (int i = 0; i < roleCount; ++i) {
        if (ids[i] == id) return i;
    }
    return -1;
}

// Returns 0 after committing and 1 on failure. A failed call leaves instanceName and the device
// and offset fields as they were, though the panel state changes.
int Deckcue::resolveInstance(velk_string name) {
    velk_config composite("instances." + name);
    log.logWrite("Composite instance name is " + name);

    std::array<std::unique_ptr<velk_config>, roleCount> members;
    // Each failing step logs its own reason first and then returns through here, so the panel
    // state and the result 1 stay together.
    const auto fail = [this] {
        stateSet(panelId, "MajorError");
        return 1;
    };

    if (!composite.isValid()) {
        log.logWrite("Unknown composite instance name " + name);
        return fail();
    }
    if (composite.attr("composite").lower() != "yes") {
        log.logWrite("Instance name " + name + " is not a composite instance");
        return fail();
    }

    velk_string elementIds[roleCount];
    velk_string elementInstances[roleCount];
    int count = 0;
    while (composite.isChildValid()) {
        // Counting goes on past the arrays' end while storing stops: six elements fill four slots
        // and still give "found 6" in the log.
        if (count < roleCount) {
            elementIds[count] = composite.childAttr("id");
            elementInstances[count] = composite.childAttr("instance");
        }
        ++count;
        composite.nextChild();
    }
    if (count != roleCount) {
        log.logWrite("Expected 4 individual instance elements, but found " + velk_string(count));
        return fail();
    }

    RoleAddress roles[roleCount];
    // The loop runs through all roles before failing, so one attempt logs each missing id.
    bool idMissing = false;
    for (int r = 0; r < roleCount; ++r) {
        const int position = elementIndex(elementIds, instanceRoles[r].id);
        if (position < 0) {
            log.logWrite(velk_string("Element with id field '") + instanceRoles[r].id + "' is missing");
            idMissing = true;
        } else {
            roles[r].instance = elementInstances[position];
        }
    }
    if (idMissing) return fail();

    for (int r = 0; r < roleCount; ++r) {
        members[r] = std::make_unique<velk_config>("instances." + roles[r].instance);
    }
    // Each unopened member is logged and marked on the panel before the failure. Roles that did
    // open keep what their controls showed.
    bool memberMissing = false;
    for (int r = 0; r < roleCount; ++r) {
        if (members[r]->isValid()) continue;
        const InstanceRole& role = instanceRoles[r];
        log.logWrite(role.memberMissingText + roles[r].instance);
        textPut("text", "[Invalid] " + roles[r].instance, panelId, role.nameControl);
        textPut("text", "", panelId, role.deviceControl);
        textPut("text", "", panelId, role.offsetControl);
        memberMissing = true;
    }
    if (memberMissing) return fail();

    for (RoleAddress& role : roles) {
        role.found = instanceLookup(role.instance, &role.device, &role.offset);
    }
    // Stops at the first faulty role in role order but logs all faults found for that one: a
    // lookup that fails and leaves device at 0 gives two lines. A null offsetZeroText means offset
    // 0 is accepted.
    for (int r = 0; r < roleCount; ++r) {
        const InstanceRole& role = instanceRoles[r];
        bool faulty = false;
        if (!roles[r].found) {
            log.logWrite(role.lookupFailedText);
            faulty = true;
        }
        if (roles[r].device == 0) {
            log.logWrite(role.deviceZeroText);
            faulty = true;
        }
        if (role.offsetZeroText != nullptr && roles[r].offset == 0) {
            log.logWrite(role.offsetZeroText);
            faulty = true;
        }
        if (faulty) return fail();
    }

    // Reached only when all four roles passed. unregisterDevices() runs while the fields still
    // hold the previous addresses, so keep it ahead of the assignments below.
    unregisterDevices();
    for (int r = 0; r < roleCount; ++r) {
        const InstanceRole& role = instanceRoles[r];
        textPut("text", roles[r].instance, panelId, role.nameControl);
        textPut("text", velk_string(roles[r].device), panelId, role.deviceControl);
        textPut("text", velk_string(roles[r].offset), panelId, role.offsetControl);
    }
    instanceName = name;
    hyperdeckDevice = roles[hyperdeckRole].device;
    hyperdeckOffset = roles[hyperdeckRole].offset;
    studioDevice = roles[studioStatusRole].device;
    studioOffset = roles[studioStatusRole].offset;
    errorFlagDevice = roles[errorFlagRole].device;
    errorFlagOffset = roles[errorFlagRole].offset;
    errorMessageDevice = roles[errorMessageRole].device;
    errorMessageOffset = roles[errorMessageRole].offset;
    return 0;
}
