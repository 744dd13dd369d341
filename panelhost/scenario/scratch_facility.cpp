/*
 * Gives a run its own copy of a facility folder below the temporary folder, so that what the run
 * writes does not touch the source. The constructor checks the source, makes a root folder with a
 * random name, and copies the facility into a folder of the same name inside it. replaceFile then
 * swaps single files in the copy, and the destructor removes the whole root unless the copy is to
 * be kept.
 */
#include "panelhost/scenario/scratch_facility.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace panelhost::scenario {

namespace fs = std::filesystem;

namespace {

// The part of a path below which the plug-in looks for "config": its log
// folder is found by cutting the configuration path at the first "config",
// so one higher up in the scratch path would misplace the log.
bool holdsConfig(const fs::path& path) { return path.string().find("config") != std::string::npos; }

}  // namespace

void checkFacilityFolder(const std::string& dir) {
    std::error_code error;
    // The calls that take an error code return false when the file system cannot answer, so a
    // folder that cannot be examined is reported as missing as well.
    if (!fs::exists(dir, error)) throw FacilitySetupError("the facility folder " + dir + " does not exist");
    if (!fs::is_directory(dir, error)) throw FacilitySetupError(dir + " is no folder (the facility folder is)");
    const fs::path instances = fs::path(dir) / "config" / "instances.xml";
    if (!fs::is_regular_file(instances, error)) {
        throw FacilitySetupError("the facility folder " + dir + " has no config/instances.xml");
    }
}

ScratchFacility::ScratchFacility(const std::string& sourceDir) {
    checkFacilityFolder(sourceDir);
    std::error_code error;
    // Resolves links and ".." so that the last part is a real folder name, which the copy takes
    // over: "site/sub/.." gives "site".
    fs::path source = fs::weakly_canonical(fs::absolute(sourceDir, error), error);
    if (error) source = fs::absolute(sourceDir);
    source_ = source.string();
    const std::string name = source.filename().string();

    const fs::path temp = fs::temp_directory_path(error);
    if (error) throw FacilitySetupError("no folder for temporary files: " + error.message());
    if (holdsConfig(temp)) {
        throw FacilitySetupError("the temporary folder " + temp.string() +
                                 " holds \"config\" in its path, which would misplace the plug-in's log; "
                                 "set TMPDIR to another folder");
    }
    std::random_device random;
    for (int attempt = 0; attempt < 50 && root_.empty(); ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        const fs::path candidate = temp / (std::string("panelhost-") + suffix);
        // create_directory returns false for a folder that already exists, so a name in use leads
        // to another attempt and never to sharing a folder.
        if (fs::create_directory(candidate, error)) root_ = candidate.string();
    }
    if (root_.empty()) throw FacilitySetupError("cannot make a scratch folder in " + temp.string());
    dir_ = (fs::path(root_) / name).string();
    // The temporary path has passed this test and the generated name cannot contain the word, so a
    // match here comes from the facility's own name.
    if (holdsConfig(dir_)) {
        // The destructor does not run when a constructor throws, so the root has to be removed
        // here.
        fs::remove_all(root_, error);
        throw FacilitySetupError("the facility folder's name " + name +
                                 " holds \"config\", which would misplace the plug-in's log; rename it");
    }

    fs::create_directory(dir_, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
        const fs::path target = fs::path(dir_) / entry.path().filename();
        // Old logs are not copied; the run starts with an empty folder in their place. This
        // applies to the top level only.
        if (entry.path().filename() == "logs") {
            fs::create_directory(target, error);
        } else {
            fs::copy(entry.path(), target, fs::copy_options::recursive, error);
        }
        if (error) break;
    }
    // Covers a source that has no "logs" folder; one made in the loop is left as it is.
    if (!error) fs::create_directories(fs::path(dir_) / "logs", error);
    if (error) {
        fs::remove_all(root_, error);
        throw FacilitySetupError("cannot copy the facility folder " + source_ + " to " + dir_ + ": " +
                                 error.message());
    }
}

ScratchFacility::~ScratchFacility() {
    if (keep_ || root_.empty()) return;
    std::error_code error;
    // The overload with an error code keeps the destructor from throwing; a folder that cannot be
    // removed is left behind without a message.
    fs::remove_all(root_, error);
}

void ScratchFacility::replaceFile(const std::string& relative, const std::string& from) {
    std::error_code error;
    if (!fs::is_regular_file(from, error)) {
        throw FacilitySetupError("cannot put " + from + " into the facility as " + relative + ": no such file");
    }
    const fs::path target = fs::path(dir_) / relative;
    // Missing folders are made, so this can add a file the facility never had as well as replace
    // one. If they cannot be made, the copy below fails and reports it.
    fs::create_directories(target.parent_path(), error);
    fs::copy_file(from, target, fs::copy_options::overwrite_existing, error);
    if (error) {
        throw FacilitySetupError("cannot put " + from + " into the facility as " + relative + ": " + error.message());
    }
}

}  // namespace panelhost::scenario
