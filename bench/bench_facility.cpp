/*
 * Builds the surroundings an automatic needs and feeds it events. The folder's constructor writes
 * the configuration first, then sets the environment and the local clock, so it has to run before
 * a script reads its settings. The host's lookup answers and the simulated revertives take their
 * device and slot numbers from the same layout, which keeps the two in step. Each event becomes a
 * notify call on the script, and the bring-up is a fixed sequence of such calls.
 */
#include "bench/bench_facility.h"

#include <cstdint>
#include <cstring>

#include "tests/testkit/facility_documents.h"
#include "winapi_testing.h"

namespace bench {

const FacilityLayout layout{12, 0, 20, 7, 30, 1, 2};
const char* const clipStem = "Studio1_";
const FixedClock fixedClock{2024, 3, 5, 14, 7, 9};

FacilityFolder::FacilityFolder() {
    if (root_.path().empty()) {
        error_ = "cannot create a temporary folder";
        return;
    }
    // Parents come before children, and the chain stops at the first step that fails, before the
    // environment or the clock is touched.
    const bool made = root_.makeFolder("facility") && root_.makeFolder("facility/studio1") &&
                      root_.makeFolder("facility/studio1/config") && root_.makeFolder("facility/studio1/logs") &&
                      root_.write("facility/studio1/config/instances.xml",
                                  facility_documents::instancesDocument(
                                      facility_documents::compositeWithMembers(facility_documents::studio1Rot()))) &&
                      root_.write("facility/studio1/config/object_settings.xml",
                                  facility_documents::stemSettingDocument(clipStem));
    if (!made) {
        error_ = "cannot write the facility folder under " + root_.path();
        return;
    }
    environment_.set("CC_ROOT", root_ / "facility");
    environment_.set("CC_SYSTEM", "studio1");
    environment_.clear("VELK_CONFIG_DIR");
    // SYSTEMTIME keeps the day of the week between month and day: the 0 fills that field, and the
    // last value, 45, is milliseconds.
    const SYSTEMTIME fixed{static_cast<WORD>(fixedClock.year), static_cast<WORD>(fixedClock.month), 0,
                           static_cast<WORD>(fixedClock.day),  static_cast<WORD>(fixedClock.hour),
                           static_cast<WORD>(fixedClock.minute), static_cast<WORD>(fixedClock.second), 45};
    winapi_fix_local_time(&fixed);
}

FacilityFolder::~FacilityFolder() { winapi_fix_local_time(nullptr); }

std::string FacilityFolder::logFile() const { return besideLog("Deckcue.log"); }

std::string FacilityFolder::besideLog(const std::string& name) const {
    return root_ / ("facility/studio1/logs/Deckcue/" + name);
}

void FacilityFolder::answerLookups(DiscardingHost& host) {
    host.setInstance("hyperdeck_1", layout.hyperdeckDevice, layout.hyperdeckOffset);
    host.setInstance("studio1_txstat", layout.studioDevice, layout.studioSlot);
    host.setInstance("rot_error_flag", layout.errorDevice, layout.errorFlagSlot);
    host.setInstance("rot_error_msg", layout.errorDevice, layout.errorMessageSlot);
}

// Header, text and closing NUL share one block: "play" takes the header's size plus 5 bytes.
RevertiveRecord::RevertiveRecord(int device, int slot, const std::string& value)
    : bytes_(sizeof(velk_revertive_record) + value.size() + 1, '\0') {
    const velk_revertive_record header{device, 0, slot, 0};
    std::memcpy(bytes_.data(), &header, sizeof header);
    std::memcpy(bytes_.data() + sizeof header, value.c_str(), value.size() + 1);
}

// A null export leaves script_ null. Check created() before sending events, since the methods
// below use script_ without testing it.
Automatic::Automatic(velk_load_client_script_fn load, DiscardingHost& host) {
    if (load != nullptr) script_ = load(&host, "");
}

Automatic::~Automatic() { delete script_; }

void Automatic::revertive(int device, int slot, const std::string& value) {
    // The record lives on this stack frame, so its bytes are valid only until notify returns.
    RevertiveRecord record(device, slot, value);
    script_->notify(record.data(), VELK_NOTIFY_REVERTIVE);
}

void Automatic::hyperdeck(int slot, const std::string& value) {
    revertive(layout.hyperdeckDevice, layout.hyperdeckOffset + slot, value);
}

void Automatic::studio(int status) { revertive(layout.studioDevice, layout.studioSlot, std::to_string(status)); }

// The id travels as the pointer's own value, not as an address to read; intptr_t widens it to
// pointer size first.
void Automatic::tick(int timerId) {
    script_->notify(reinterpret_cast<void*>(static_cast<intptr_t>(timerId)), VELK_NOTIFY_TIMER);
}

void Automatic::message(const char* text) {
    const char* reply = script_->notify(const_cast<char*>(text), VELK_NOTIFY_PARENT_MESSAGE);
    // The reply is handed back to the script for release, not freed here, and must not be used
    // afterwards.
    if (reply != nullptr) script_->notify(const_cast<char*>(reply), VELK_NOTIFY_RELEASE);
}

void Automatic::bringUp(bool recording) {
    message("instance=studio1_rot");
    hyperdeck(1, "connected");
    hyperdeck(3, "stopped");
    // Slots 12 and 14 describe disk 1, 15 and 17 disk 2. Together they give 7200 s, well above the
    // 750 s at which a record request warns of low time.
    hyperdeck(12, "mounted");
    hyperdeck(14, "3600");
    hyperdeck(15, "mounted");
    hyperdeck(17, "3600");
    studio(1);
    // Timer ticks are delivered by hand, so the 2000 ms periods of these two timers need not pass.
    tick(4);  // media check: both disks mounted
    tick(1);  // start-up test: processing enabled
    if (!recording) return;
    studio(2);               // transmission: the record command goes out
    hyperdeck(3, "record");  // the recorder confirms; status 0 "Recording"
}

}  // namespace bench
