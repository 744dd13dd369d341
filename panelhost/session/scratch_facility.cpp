#include "panelhost/session/scratch_facility.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "panelhost/core/bounded_file.h"

namespace panelhost::session {

namespace fs = std::filesystem;

namespace {

// The part of a path below which the plug-in looks for "config": its log
// folder is found by cutting the configuration path at the first "config",
// so one higher up in the scratch path would misplace the log.
bool holdsConfig(const fs::path& path) { return path.string().find("config") != std::string::npos; }

// Copies the folder `from` into `to` entry by entry, leaving out what logs/
// holds (it starts empty), so that a failure names the entry it failed at;
// "" when all was copied, else the entry and the system's reason. Links are
// followed, as a copy of the folder by hand would; the depth bounds a link
// that leads back up.
std::string copyFolder(const fs::path& from, const fs::path& to, int depth = 0) {
    if (depth > 32) return "the folders under " + from.string() + " go more than 32 deep (a link in a loop?)";
    std::error_code error;
    fs::create_directory(to, error);
    if (error) return "cannot make " + to.string() + ": " + error.message();
    fs::directory_iterator entries(from, error);
    if (error) return "cannot read " + from.string() + ": " + error.message();
    for (const fs::directory_entry& entry : entries) {
        const fs::path target = to / entry.path().filename();
        const bool folder = entry.is_directory(error);
        if (error) return "cannot read " + entry.path().string() + ": " + error.message();
        if (folder && entry.path().filename() == "logs") {
            fs::create_directory(target, error);
            if (error) return "cannot make " + target.string() + ": " + error.message();
        } else if (folder) {
            const std::string problem = copyFolder(entry.path(), target, depth + 1);
            if (!problem.empty()) return problem;
        } else {
            fs::copy_file(entry.path(), target, error);
            if (error) return "cannot copy " + entry.path().string() + ": " + error.message();
        }
    }
    return "";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

void checkFacilityFolder(const std::string& dir) {
    std::error_code error;
    if (!fs::exists(dir, error)) throw FacilitySetupError("the facility folder " + dir + " does not exist");
    if (!fs::is_directory(dir, error)) throw FacilitySetupError(dir + " is no folder (the facility folder is)");
    const fs::path instances = fs::path(dir) / "config" / "instances.xml";
    const FileText read = readBoundedFile(instances.string(), kConfigurationFileLimit, "instances file");
    if (read.problem == FileProblem::missing) {
        throw FacilitySetupError("the facility folder " + dir + " has no config/instances.xml");
    }
    if (!read) throw FacilitySetupError("the facility folder " + dir + " cannot be used: " + read.message);
}

ScratchFacility::ScratchFacility(const std::string& sourceDir) {
    checkFacilityFolder(sourceDir);
    std::error_code error;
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
        if (fs::create_directory(candidate, error)) root_ = candidate.string();
    }
    if (root_.empty()) throw FacilitySetupError("cannot make a scratch folder in " + temp.string());
    dir_ = (fs::path(root_) / name).string();
    if (holdsConfig(dir_)) {
        fs::remove_all(root_, error);
        throw FacilitySetupError("the facility folder's name " + name +
                                 " holds \"config\", which would misplace the plug-in's log; rename it");
    }

    std::string problem = copyFolder(source, dir_);
    if (problem.empty()) {
        fs::create_directories(fs::path(dir_) / "logs", error);
        if (error) problem = "cannot make " + (fs::path(dir_) / "logs").string() + ": " + error.message();
    }
    if (!problem.empty()) {
        std::error_code cleanUp;  // its own: a failure to clean up must not hide why the copy failed
        fs::remove_all(root_, cleanUp);
        root_.clear();
        throw FacilitySetupError("cannot copy the facility folder " + source_ + " to " + dir_ + ": " + problem);
    }
}

ScratchFacility::~ScratchFacility() {
    if (keep_ || root_.empty()) return;
    std::error_code error;
    fs::remove_all(root_, error);
}

void ScratchFacility::replaceFile(const std::string& relative, const std::string& from) {
    const std::string putting = "cannot put " + from + " into the facility as " + relative + ": ";
    // Read and written rather than copied: the source is read as the host
    // reads its files, so a FIFO or a device is refused, not waited on.
    const FileText read = readBoundedFile(from, kConfigurationFileLimit, "file");
    if (read.problem == FileProblem::missing) throw FacilitySetupError(putting + "no such file");
    if (!read) throw FacilitySetupError(putting + "it " + read.reason);
    writeFile(relative, read.text, putting);
    // A message about the copy's file names the user's instead.
    const fs::path target = fs::path(dir_) / relative;
    replaced_.push_back({target.string(), from});
    replaced_.push_back({(fs::path(dir_) / fs::path(relative).lexically_normal()).generic_string(), from});
}

void ScratchFacility::writeFile(const std::string& relative, const std::string& text) {
    writeFile(relative, text, "cannot put " + relative + " into the facility: ");
}

void ScratchFacility::writeFile(const std::string& relative, const std::string& text, const std::string& putting) {
    const fs::path target = fs::path(dir_) / relative;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    errno = 0;
    std::FILE* out = std::fopen(target.string().c_str(), "wb");
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    int why = errno;
    if (out != nullptr && std::fclose(out) != 0 && written) {
        written = false;
        why = errno;
    }
    if (!written) {
        throw FacilitySetupError(putting + "cannot write " + target.string() + ": " +
                                 (why != 0 ? std::strerror(why) : "reason unknown"));
    }
}

std::string ScratchFacility::userPaths(std::string text) const {
    // The files put in first: each is named by a path inside the copy.
    for (auto file = replaced_.rbegin(); file != replaced_.rend(); ++file) replaceAll(text, file->copy, file->from);
    replaceAll(text, dir_, source_);
    return text;
}

}  // namespace panelhost::session
