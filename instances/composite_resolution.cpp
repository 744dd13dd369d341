#include "instances/composite_resolution.h"

#include "deckcue/infodriver_slots.h"

#include "deckcue/hyperdeck_slot_map.h"

#include <memory>

#include "platform/config_documents.h"

namespace {

using Roles = std::array<RoleAddress, roleCount>;
using Lines = std::vector<velk_string>;

// The instance each role names in the composite document; false, with the
// reasons, when the document is not a composite of the four roles.
bool readComposite(const velk_string& name, Roles& roles, Lines& failure) {
    velk_config composite("instances." + name);
    if (!composite.isValid()) {
        failure.push_back("Unknown composite instance name " + name);
        return false;
    }
    if (composite.attr("composite").lower() != "yes") {
        failure.push_back("Instance name " + name + " is not a composite instance");
        return false;
    }

    velk_string elementIds[roleCount];
    velk_string elementInstances[roleCount];
    int count = 0;
    while (composite.isChildValid()) {
        if (count < roleCount) {
            elementIds[count] = composite.childAttr("id");
            elementInstances[count] = composite.childAttr("instance");
        }
        ++count;
        composite.nextChild();
    }
    if (count != roleCount) {
        failure.push_back("Expected 4 individual instance elements, but found " + velk_string(count));
        return false;
    }

    for (int r = 0; r < roleCount; ++r) {
        const int position = elementIndex(elementIds, instanceRoles[r].id);
        if (position < 0) {
            failure.push_back(velk_string("Element with id field '") + instanceRoles[r].id + "' is missing");
        } else {
            roles[r].instance = elementInstances[position];
        }
    }
    return failure.empty();
}

// The roles whose member document cannot be opened, with a line for each.
// All four are opened before any is tested.
std::vector<int> missingMembers(const Roles& roles, Lines& failure) {
    std::array<std::unique_ptr<velk_config>, roleCount> members;
    for (int r = 0; r < roleCount; ++r) {
        members[r] = std::make_unique<velk_config>("instances." + roles[r].instance);
    }
    std::vector<int> missing;
    for (int r = 0; r < roleCount; ++r) {
        if (members[r]->isValid()) continue;
        failure.push_back(instanceRoles[r].memberMissingText + roles[r].instance);
        missing.push_back(r);
    }
    return missing;
}

// Every query goes to the host before any answer is examined.
std::array<bool, roleCount> lookUp(const InstanceLookup& lookup, Roles& roles) {
    std::array<bool, roleCount> found{};
    for (int r = 0; r < roleCount; ++r) found[r] = lookup(roles[r].instance, &roles[r].device, &roles[r].offset);
    return found;
}

// A lookup without answer, a device 0, an offset 0 where the role needs a
// slot of its own: every such line of the first faulty role.
bool checkAnswers(const Roles& roles, const std::array<bool, roleCount>& found, Lines& failure) {
    for (int r = 0; r < roleCount; ++r) {
        const InstanceRole& role = instanceRoles[r];
        if (!found[r]) failure.push_back(role.lookupFailedText);
        if (roles[r].device == 0) failure.push_back(role.deviceZeroText);
        if (role.offsetZeroText != nullptr && roles[r].offset == 0) failure.push_back(role.offsetZeroText);
        if (!failure.empty()) return false;
    }
    return true;
}

velk_string deviceAndSlot(const RoleAddress& address) {
    return " (device " + velk_string(address.device) + ", slot " + velk_string(address.offset) + ")";
}

// Why an error output's reports would be read back as studio status or as
// recorder state; empty when they would not.
velk_string outputClash(const Roles& roles, const RoleAddress& output) {
    const RoleAddress& studio = roles[studioStatusRole];
    if (output.device == studio.device && output.offset == studio.offset) {
        return " may not be the Studio Status slot" + deviceAndSlot(output);
    }
    const RoleAddress& hyperdeck = roles[hyperdeckRole];
    if (output.device != hyperdeck.device) return velk_string();
    // The offset is known to leave room for the whole slot map here.
    const int slot = output.offset;
    const bool inStatusRange =
        slot >= hyperdeck.offset + hyperdeck_slot_map::firstStatusSlot && slot <= hyperdeck.offset + hyperdeck_slot_map::lastStatusSlot;
    if (inStatusRange || slot == hyperdeck.offset + hyperdeck_slot_map::clipCountSlot || slot == hyperdeck_slot_map::watchdogSlot) {
        return " may not be a Hyperdeck slot" + deviceAndSlot(output);
    }
    return velk_string();
}

// Addresses that passed the checks above but that the automatic cannot use:
// negative numbers, a HyperDeck slot map past the largest slot, an error
// output on a slot the automatic reads. The first faulty role's lines.
bool checkUsable(const Roles& roles, Lines& failure) {
    for (int r = 0; r < roleCount; ++r) {
        const InstanceRole& role = instanceRoles[r];
        const RoleAddress& address = roles[r];
        if (address.device < 0) failure.push_back(role.negativeDeviceText);
        if (address.offset < 0) failure.push_back(role.negativeOffsetText);
        if (!failure.empty()) return false;
        if (r == hyperdeckRole && address.offset > deckcue::lastInfodriverSlot - hyperdeck_slot_map::lastRelativeSlot) {
            failure.push_back("Hyperdeck offset " + velk_string(address.offset) +
                              " puts its slots past the largest slot number");
            return false;
        }
        if (address.offset > deckcue::lastInfodriverSlot) {
            // "Studio Status offset may not be negative" names the role.
            const std::string name(role.negativeOffsetText);
            failure.push_back(velk_string(name.substr(0, name.find(" offset")).c_str()) + " offset " +
                              velk_string(address.offset) + " is past the largest slot number");
            return false;
        }
        if (role.outputName != nullptr) {
            const velk_string clash = outputClash(roles, address);
            if (clash.length() != 0) {
                failure.push_back(role.outputName + clash);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int elementIndex(const velk_string (&ids)[roleCount], const velk_string& id) {
    for (int i = 0; i < roleCount; ++i) {
        if (ids[i] == id) return i;
    }
    return -1;
}

CompositeResolution resolveComposite(const velk_string& name, const InstanceLookup& lookup) {
    // The composite and its four members come from one reading of the
    // instances file, made afresh for each resolution.
    const velk_config_scope oneReading;
    CompositeResolution result;
    result.name = name;
    if (!readComposite(name, result.roles, result.failureLines)) return result;
    result.missingMembers = missingMembers(result.roles, result.failureLines);
    if (!result.missingMembers.empty()) return result;
    const std::array<bool, roleCount> found = lookUp(lookup, result.roles);
    result.resolved = checkAnswers(result.roles, found, result.failureLines) &&
                      checkUsable(result.roles, result.failureLines);
    return result;
}
