// The demonstration host: loads the plug-in through its one export and takes
// one automatic through a transmission on simulated time, against a
// simulated HyperDeck driver and studio status source, printing every
// command and notification as it passes.
//
//   deckcue_demo_host PLUGIN_PATH [--keep]
//
// Exit status 0 when the automatic did what the scenario expects, 1 when it
// did not, 2 when the demo could not be set up. --keep leaves the temporary
// facility folder in place.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"
#include "sim_host.h"
#include "sim_hyperdeck.h"

namespace fs = std::filesystem;

namespace {

// The facility the demo sets up: one composite instance of four members.
struct Member {
    // The group id of this member inside the composite instance.
    const char* role;
    const char* name;
    int device;
    // For the recorder this is a base added to SimHyperdeck's slot numbers; for the other three it
    // is itself the slot the demo uses, as in 30:1 for the error flag.
    int offset;
};
// One table feeds both instances.xml and DemoHost::addInstance(), so the file and the host's
// answers about an instance agree.
const Member members[] = {
    {"Hyperdeck", "hyperdeck_1", 12, 0},
    {"RehTxStat", "studio1_txstat", 20, 7},
    {"ErrorStat", "rot_error_flag", 30, 1},
    {"ErrorMsg", "rot_error_msg", 30, 2},
};
const char* const compositeName = "studio1_rot";
const char* const systemName = "studio1";
const char* const stem = "Studio1_";
// These numbers repeat rows of the members table and must change with it: the scenario publishes
// and checks slots through them, while the plug-in gets its addresses from the table.
const int hyperdeckDevice = 12;
const int hyperdeckOffset = 0;
const int studioDevice = 20;
const int studioSlot = 7;
const int errorDevice = 30;
const int errorFlagSlot = 1;
const int errorMessageSlot = 2;

// A fresh temporary folder holding $ROOT/facility/studio1/{config,logs}.
class Facility {
public:
    // On false, `problem` says why. A folder may have been made by then; root_ is set as soon as
    // it exists, so remove() still clears it.
    bool create(std::string& problem) {
        std::random_device random;
        for (int attempt = 0; attempt < 20 && root_.empty(); ++attempt) {
            std::ostringstream name;
            name << "deckcue_demo_" << std::hex << random() << random();
            const fs::path candidate = fs::temp_directory_path() / name.str();
            std::error_code error;
            // create_directory() returns false for a folder that is already there as well as for a
            // failure, so root_ only ever names a folder made here. remove() deletes root_ with
            // all it holds and depends on that.
            if (fs::create_directory(candidate, error)) root_ = candidate;
        }
        if (root_.empty()) {
            problem = "cannot create a temporary folder";
            return false;
        }
        // The log's folder is found by cutting the configuration path at its
        // first "config": one earlier in the path would misplace it.
        if (facilityFolder().string().find("config") != std::string::npos) {
            // Only the path down to "facility" is searched, because the "config" folder made below
            // it is the one the cut is meant to find.
            problem = "the temporary folder " + root_.string() + " holds \"config\" in its path; set TMPDIR elsewhere";
            return false;
        }
        std::error_code error;
        fs::create_directories(systemFolder() / "config", error);
        fs::create_directories(systemFolder() / "logs", error);
        if (error) {
            problem = "cannot create the facility folders: " + error.message();
            return false;
        }
        return writeDocuments(problem);
    }

    // Does nothing when no folder was made. The error code keeps a failing removal from throwing a
    // filesystem error at the end of the run.
    void remove() {
        std::error_code error;
        if (!root_.empty()) fs::remove_all(root_, error);
    }

    fs::path facilityFolder() const { return root_ / "facility"; }
    fs::path systemFolder() const { return facilityFolder() / systemName; }
    fs::path logFile() const { return systemFolder() / "logs" / "Deckcue" / "Deckcue.log"; }

private:
    // Writes one group per member inside the composite, then one instance entry per member, so the
    // name in each group has an entry with its device and offset. Nothing is escaped: the names
    // must not hold characters special to XML.
    bool writeDocuments(std::string& problem) {
        std::ostringstream instances;
        instances << "<?xml version=\"1.0\"?>\n<instances>\n"
                  << "  <instance id=\"" << compositeName << "\" composite=\"yes\">\n";
        for (const Member& member : members) {
            instances << "    <group id=\"" << member.role << "\" instance=\"" << member.name << "\"/>\n";
        }
        instances << "  </instance>\n";
        for (const Member& member : members) {
            instances << "  <instance id=\"" << member.name << "\" device=\"" << member.device << "\" offset=\""
                      << member.offset << "\"/>\n";
        }
        instances << "</instances>\n";

        std::ostringstream settings;
        settings << "<?xml version=\"1.0\"?>\n<object_settings>\n"
                 << "  <object id=\"deckcue_stem\">\n"
                 << "    <setting id=\"stemName\" value=\"" << stem << "\"/>\n"
                 << "  </object>\n</object_settings>\n";

        return writeFile(systemFolder() / "config" / "instances.xml", instances.str(), problem) &&
               writeFile(systemFolder() / "config" / "object_settings.xml", settings.str(), problem);
    }

    static bool writeFile(const fs::path& path, const std::string& content, std::string& problem) {
        std::ofstream file(path, std::ios::binary);
        file << content;
        // Closing has to come before the test: text still buffered is written out here, and a
        // failure then shows in the stream's state. A file that could not be opened fails the same
        // test.
        file.close();
        if (!file) {
            problem = "cannot write " + path.string();
            return false;
        }
        std::cout << "  wrote " << path.string() << '\n';
        return true;
    }

    fs::path root_;
};

// What the scenario expects to see, checked as it goes and summed up at the end.
class Expectations {
public:
    // Records the outcome and lets the run go on, so one unmet expectation does not hide the later
    // ones; the exit status is settled from results_ at the end.
    void check(bool met, const std::string& what) {
        std::cout << (met ? "  ok   " : "  FAIL ") << what << '\n';
        results_.push_back({met, what});
    }
    bool allMet() const {
        for (const auto& result : results_) {
            if (!result.first) return false;
        }
        return true;
    }
    void summarise() const {
        for (const auto& result : results_) {
            if (!result.first) std::cerr << "deckcue_demo_host: expected but not seen: " << result.second << '\n';
        }
    }

private:
    std::vector<std::pair<bool, std::string>> results_;
};

bool startsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The size test comes first because the subtraction would wrap round for a text shorter than
// `end`.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether a command from position `from` on satisfies `test`.
template <typename Test>
bool sentSince(const DemoHost& host, size_t from, Test test) {
    // Callers take `from` as the command count before they act, so a match caused by an earlier
    // step does not count.
    const std::vector<std::string>& commands = host.commands();
    for (size_t i = from; i < commands.size(); ++i) {
        if (test(commands[i])) return true;
    }
    return false;
}

// Matches both ends of the command because the clip name between them varies: it must start with
// "IW 12 'Studio1_" and end with the closing quote, the record slot and flag 0.
bool isRecordCommand(const std::string& command) {
    return startsWith(command, "IW " + std::to_string(hyperdeckDevice) + " '" + stem) &&
           endsWith(command, "' " + std::to_string(hyperdeckOffset + SimHyperdeck::record) + " 0");
}

// The clip names of the record commands sent so far.
std::vector<std::string> recordedClips(const DemoHost& host) {
    std::vector<std::string> clips;
    for (const std::string& command : host.commands()) {
        if (!isRecordCommand(command)) continue;
        // isRecordCommand() has made sure of two separate quotes, so the name is what lies between
        // the first and the last: 'Studio1_A' gives Studio1_A.
        const size_t open = command.find('\'');
        clips.push_back(command.substr(open + 1, command.rfind('\'') - open - 1));
    }
    return clips;
}

bool isStopCommand(const std::string& command) {
    return command == "IW " + std::to_string(hyperdeckDevice) + " 'stop' " +
                          std::to_string(hyperdeckOffset + SimHyperdeck::transport) + " 1";
}

void heading(int64_t now, const std::string& title) {
    std::cout << "\n== " << title << " (t = " << now << " ms) ==\n";
}

// The automatic's outputs that the rest of the facility watches.
void showErrorOutputs(const DemoHost& host) {
    std::cout << "  error flag " << errorDevice << ":" << errorFlagSlot << " = "
              << shown(host.slotValue(errorDevice, errorFlagSlot)) << ", error message " << errorDevice << ":"
              << errorMessageSlot << " = " << shown(host.slotValue(errorDevice, errorMessageSlot)) << '\n';
}

// publish() delivers before it returns when no call into the script is running, so a script
// registered for the slot has already reacted when this function returns.
void setStudioStatus(DemoHost& host, int status) {
    std::cout << "  .. studio: rehearse/transmit status " << status << '\n';
    host.publish(studioDevice, studioSlot, std::to_string(status));
}

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Each step acts on the host and then checks what the plug-in did. An unmet check does not stop
// the run, whereas a failed set-up returns at once; the caller clears the folder in either case.
int runScenario(const std::string& pluginPath, Facility& facility) {
    heading(0, "Configuration");
    std::string problem;
    if (!facility.create(problem)) {
        std::cerr << "deckcue_demo_host: " << problem << '\n';
        return 2;
    }
    // The configuration library and the log find the facility through these.
    setenv("CC_ROOT", facility.facilityFolder().string().c_str(), 1);
    setenv("CC_SYSTEM", systemName, 1);
    std::cout << "  CC_ROOT=" << facility.facilityFolder().string() << " CC_SYSTEM=" << systemName << '\n';

    heading(0, "The simulated facility");
    DemoHost host(std::cout);
    for (const Member& member : members) host.addInstance(member.name, member.device, member.offset);
    SimHyperdeck hyperdeck(std::cout, hyperdeckDevice, hyperdeckOffset);
    hyperdeck.start(host);
    // Nothing is registered yet, so this only stores the value in its slot, where a later poll by
    // the script finds it.
    setStudioStatus(host, 0);
    Expectations expect;

    heading(host.now(), "Load the plug-in and create the automatic");
    // RTLD_NOW binds the plug-in's undefined symbols here, so a missing function is reported as a
    // failed load and does not end the scenario halfway.
    void* library = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << "deckcue_demo_host: cannot load " << pluginPath << ": " << dlerror() << '\n';
        return 2;
    }
    const auto load = reinterpret_cast<velk_load_client_script_fn>(dlsym(library, "load_velk_client_script"));
    if (load == nullptr) {
        std::cerr << "deckcue_demo_host: " << pluginPath << " has no load_velk_client_script\n";
        dlclose(library);
        return 2;
    }
    if (!host.createScript(load, "")) {
        std::cerr << "deckcue_demo_host: the plug-in created no automatic\n";
        dlclose(library);
        return 1;
    }
    showErrorOutputs(host);

    heading(host.now(), "The parent panel names the instance");
    host.sendParentMessage("_events=");
    host.sendParentMessage(std::string("instance=") + compositeName);
    showErrorOutputs(host);

    heading(host.now(), "2000 ms on: start-up test and media check");
    host.advance(2000);
    expect.check(endsWith(host.panelProperty("1", "logger", "text"), "Startup initialisation complete."),
                 "the start-up test enables processing");
    showErrorOutputs(host);

    heading(host.now(), "The studio goes to status 2: record");
    size_t mark = host.commands().size();
    setStudioStatus(host, 2);
    // No simulated time passes between the status change and these checks: the record command, the
    // recorder's answer and the error outputs all have to follow from the one publication.
    expect.check(sentSince(host, mark, isRecordCommand), std::string("a record command with the stem ") + stem);
    expect.check(host.slotValue(errorDevice, errorFlagSlot) == "0" &&
                     host.slotValue(errorDevice, errorMessageSlot) == "Recording",
                 "status 0 \"Recording\" in the error outputs once the recorder records");
    showErrorOutputs(host);

    heading(host.now(), "35 s on: the watchdog writes");
    mark = host.commands().size();
    host.advance(35000);
    // The recorder's offset is not added to the watchdog slot, unlike the record and transport
    // slots.
    expect.check(sentSince(host, mark,
                           [](const std::string& c) {
                               return c == "IW " + std::to_string(hyperdeckDevice) + " 'pong' " +
                                               std::to_string(SimHyperdeck::watchdogSlot) + " 0";
                           }),
                 "a watchdog write of \"pong\" to slot 4096");
    showErrorOutputs(host);

    heading(host.now(), "The studio goes to status 3: stop, and a new clip 2000 ms later");
    mark = host.commands().size();
    setStudioStatus(host, 3);
    expect.check(sentSince(host, mark, isStopCommand), "a stop command");
    // Marked again after the stop, so that only a record command sent during the 2000 ms counts,
    // not one sent together with the stop.
    mark = host.commands().size();
    host.advance(2000);
    expect.check(sentSince(host, mark, isRecordCommand), "a record command for the new clip");
    expect.check(host.slotValue(errorDevice, errorFlagSlot) == "0", "status 0 again once the new clip records");
    const std::vector<std::string> clips = recordedClips(host);
    // The size test keeps both indices in range when a record command was missing. A shared name
    // is only explained in the output and fails nothing.
    if (clips.size() >= 2 && clips[clips.size() - 1] == clips[clips.size() - 2]) {
        // Simulated time moves the host's timers, not the plug-in's clock.
        std::cout << "  (both clips were named within one second of real time, so they share a name)\n";
    }
    showErrorOutputs(host);

    heading(host.now(), "The studio goes to status 1: stop");
    mark = host.commands().size();
    setStudioStatus(host, 1);
    expect.check(sentSince(host, mark, isStopCommand), "a stop command");
    showErrorOutputs(host);

    heading(host.now(), "Destroy the automatic");
    host.destroyScript();
    // The automatic's code lives in the library, so it has to be destroyed before this. The checks
    // that follow use only the host's own records and the log file.
    dlclose(library);
    const std::vector<std::string>& commands = host.commands();
    expect.check(!commands.empty() && commands.back() == "AS", "\"AS\" as the last command");
    showErrorOutputs(host);

    heading(host.now(), "The log file " + facility.logFile().string());
    const std::vector<std::string> lines = readLines(facility.logFile());
    for (const std::string& line : lines) std::cout << "  | " << line << '\n';
    expect.check(!lines.empty() && endsWith(lines.back(), "Log closed"), "the log ends with \"Log closed\"");

    heading(host.now(), "The host contract");
    // Asked only after the destruction, because a reply still held counts as never handed back,
    // and the script may keep one until its destructor runs.
    const std::vector<std::string> faults = host.faults();
    for (const std::string& fault : faults) std::cout << "  !! " << fault << '\n';
    expect.check(faults.empty(), "every command well formed and every reply handed back once");

    if (!expect.allMet()) {
        expect.summarise();
        return 1;
    }
    std::cout << "\nThe automatic did everything the scenario expects.\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool keep = false;
    std::string pluginPath;
    for (const std::string& arg : args) {
        if (arg == "--keep") {
            keep = true;
        } else if (pluginPath.empty()) {
            pluginPath = arg;
        } else {
            // With a second path it is unclear which one is meant, so the path is cleared and the
            // usage text follows, as it does when none is given.
            pluginPath.clear();
            break;
        }
    }
    if (pluginPath.empty()) {
        std::cerr << "usage: deckcue_demo_host PLUGIN_PATH [--keep]\n";
        return 2;
    }
    Facility facility;
    // The scenario's host and recorder are gone before the folder is removed. The status is held
    // meanwhile, so that every outcome, a failed set-up included, goes through the same clean-up.
    const int status = runScenario(pluginPath, facility);
    std::cout.flush();
    if (keep) {
        std::cout << "Kept the facility folder " << facility.facilityFolder().string() << '\n';
    } else {
        facility.remove();
    }
    return status;
}
