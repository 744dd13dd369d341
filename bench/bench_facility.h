// What the automatic benchmarks run against: a temporary facility folder
// with the configuration documents of one composite instance, and one
// automatic of the built plug-in driven through notify as a host drives it.
//
// Threads: one, the caller's.
#ifndef DECKCUE_BENCH_BENCH_FACILITY_H
#define DECKCUE_BENCH_BENCH_FACILITY_H

#include <string>
#include <vector>

#include "bench/discarding_host.h"
#include "deckcue/velk_client.h"
#include "tests/testkit/scratch.h"

namespace bench {

// Where the composite instance "studio1_rot" puts the automatic's four
// members.
struct FacilityLayout {
    int hyperdeckDevice;
    int hyperdeckOffset;
    int studioDevice;
    int studioSlot;
    int errorDevice;
    int errorFlagSlot;
    int errorMessageSlot;
};
extern const FacilityLayout layout;

// The stem that object_settings.xml gives the clip names.
extern const char* const clipStem;

// The local clock the facility fixes (5 March 2024, 14:07:09.045), as the
// fields of a clip name read it.
struct FixedClock {
    int year, month, day, hour, minute, second;
};
extern const FixedClock fixedClock;

// A temporary folder holding facility/studio1/{config,logs}, with
// instances.xml and object_settings.xml; CC_ROOT and CC_SYSTEM point the
// plug-in at it and the local clock stands at fixedClock. All three are put
// back, and the folder removed, on destruction.
class FacilityFolder {
public:
    FacilityFolder();
    ~FacilityFolder();
    FacilityFolder(const FacilityFolder&) = delete;
    FacilityFolder& operator=(const FacilityFolder&) = delete;

    // Empty when the folder is ready, else what went wrong.
    const std::string& error() const { return error_; }
    // The automatic's log file.
    std::string logFile() const;
    // A file beside the log, for a floor that writes where the log does.
    std::string besideLog(const std::string& name) const;
    // Makes `host` answer the four member lookups.
    static void answerLookups(DiscardingHost& host);

private:
    scratch::Folder root_;
    scratch::Environment environment_;
    std::string error_;
};

// One revertive record with its value, laid out as a host lays it out.
class RevertiveRecord {
public:
    RevertiveRecord(int device, int slot, const std::string& value);
    void* data() { return bytes_.data(); }

private:
    std::vector<char> bytes_;
};

// One automatic made with the export; destroyed with the object.
class Automatic {
public:
    Automatic(velk_load_client_script_fn load, DiscardingHost& host);
    ~Automatic();
    Automatic(const Automatic&) = delete;
    Automatic& operator=(const Automatic&) = delete;

    bool created() const { return script_ != nullptr; }
    velk_client_callback* script() const { return script_; }

    void revertive(int device, int slot, const std::string& value);
    void hyperdeck(int slot, const std::string& value);
    void studio(int status);
    void tick(int timerId);
    // Sends a parent message; its reply, if any, is passed back at once.
    void message(const char* text);

    // Names the instance, answers the polls (connected, stopped, disk 1 and
    // disk 2 mounted with an hour each), passes the start-up test with studio
    // status 1 and, when `recording`, goes to transmission until the
    // recorder reports "record" and the recording stands confirmed.
    void bringUp(bool recording);

private:
    velk_client_callback* script_ = nullptr;
};

}  // namespace bench

#endif
