// Facility folders on disk: where the example facility lives, and a writer
// of generated facilities with N independent automatics (for benchmarks and
// tests that need many).
//
// Threads: plain file-system calls on the caller's thread.
#ifndef PANELHOST_FACILITY_FACILITY_FOLDER_H
#define PANELHOST_FACILITY_FACILITY_FOLDER_H

#include <cstdint>
#include <string>

namespace panelhost {

// The example facility of the source tree (panelhost/example_facility):
// config/instances.xml with the composite "studio1_rot",
// config/object_settings.xml, panels/status.velk_ui. Its logs/ folder is
// made by the host on first use and kept out of version control. Runs that
// should leave the source tree alone copy it first (copyFacilityFolder).
std::string exampleFacilityDir();

// Copies config/ and panels/ of `from` into `to` (made if missing, files
// overwritten) and makes an empty `to`/logs. Throws FacilityError.
void copyFacilityFolder(const std::string& from, const std::string& to);

// Automatic k (1 to count) of a generated facility: composite "studioK_rot"
// with the members "hyperdeck_K", "studioK_txstat", "rotK_error_flag" and
// "rotK_error_msg", each on devices of its own:
//   recorder      device 10000+k, offset recorderOffset
//   studio status device 20000+k, slot 10
//   error flag    device 30000+k, slot 1; error message the same device, slot 2
// A Facility built over it lists automatic k at index k-1 (document order).
struct GeneratedFacility {
    int count = 1;                  // 1 to 10000: the devices of one kind stay below the next kind's
    int32_t recorderOffset = 0;     // 0 to 4045 keeps the recorder's slots below the watchdog slot
    std::string stem = "ZiD_Rot_";  // clip-name stem in object_settings.xml; "" writes no setting
    std::string panelFile;          // panel file to copy; "" for the example facility's
};

std::string generatedCompositeName(int k);
int32_t generatedRecorderDevice(int k);
int32_t generatedStudioDevice(int k);
constexpr int32_t generatedStudioSlot = 10;
int32_t generatedErrorDevice(int k);

// Writes DIR/config/instances.xml, DIR/config/object_settings.xml,
// DIR/panels/status.velk_ui and an empty DIR/logs, making DIR if missing
// and replacing those files. Throws FacilityError for a count or offset out
// of range or a file that cannot be written.
void writeGeneratedFacility(const std::string& dir, const GeneratedFacility& layout);

}  // namespace panelhost

#endif
