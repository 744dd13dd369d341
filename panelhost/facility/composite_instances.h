// The composite instances of a facility folder, as the facility needs them
// to know which recorder and which studio slot each automatic will use:
// DIR/config/instances.xml, read the way the configuration library reads
// it (a document "instances.NAME" is the first element under the root whose
// "id" is NAME; a composite is one whose "composite" attribute is "yes" in
// any letter case; its children carry "id" and "instance").
//
// Only names are read here, and the kind of each recorder with what a real
// deck's driver is told (the "recorder", "address", "enable-remote" and
// "disk-slots" attributes of its ordinary instance, see
// recorder_factory.h); devices and offsets come from the
// host's own instance lookup (Host::instanceAnswer), so the facility and
// the automatic always agree on them.
//
// Threads: pure functions of the file, safe anywhere.
#ifndef PANELHOST_FACILITY_COMPOSITE_INSTANCES_H
#define PANELHOST_FACILITY_COMPOSITE_INSTANCES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace panelhost {

struct CompositeInstance {
    std::string name;
    // Instance names of the first child with each role id; "" when the
    // composite has no such child.
    std::string hyperdeck;    // "Hyperdeck"
    std::string studio;       // "RehTxStat"
    std::string errorFlag;    // "ErrorStat"
    std::string errorMessage; // "ErrorMsg"
    // The "recorder", "address", "enable-remote" and "disk-slots"
    // attributes of the first element whose id is `hyperdeck`, as written;
    // "" when it has none or there is no such element.
    std::string recorderKind;
    std::string recorderAddress;
    std::string recorderEnableRemote;
    std::string recorderDiskSlots;
};

struct CompositeInstances {
    std::vector<CompositeInstance> composites;  // in document order, each name once
    std::vector<std::string> notes;             // what was passed over, and why
};

// Whether `name` is one the run's commands and the web panel's actions can
// name: 1 to 64 ASCII letters, digits, '_', '-' and '.'.
bool isCommandName(const std::string& name);

// Throws FacilityError naming the file when it is missing, is not a
// regular file, is larger than kConfigurationFileLimit (bounded_file.h), is
// not XML, or has a composite whose id isCommandName() refuses (it could be
// shown but never acted on).
CompositeInstances readCompositeInstances(const std::string& facilityDir);
// The same of the instances document at `path`, wherever it is.
CompositeInstances readCompositeInstancesFile(const std::string& path);

// Device and offset of an instance from a lookup answer "DEVICE OFFSET"
// (two signed 32-bit decimals, one blank); nullopt for anything else.
struct InstancePlace {
    int32_t device = 0;
    int32_t offset = 0;
};
std::optional<InstancePlace> parseInstanceAnswer(const std::string& answer);

}  // namespace panelhost

#endif
