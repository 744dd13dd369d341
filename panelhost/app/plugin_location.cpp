/*
 * Builds ordered lists of candidate paths from the program's own location and the build-time path,
 * then takes the first one that passes a file test. The path from runningProgramPath feeds both
 * lists; when it is empty, just the build-time entry remains. Both searches collect the misses as
 * they go, so the exception can name them. The candidate lists are pure text work, and the file
 * system is first asked in the locate functions.
 */
#include "panelhost/app/plugin_location.h"

#include <filesystem>

#if defined(_WIN32)
#include "platform/windows/winapi.h"
#endif

namespace panelhost::app {

namespace fs = std::filesystem;

// Set by the build from the install directories (panelhost/app/CMakeLists.txt).
#ifndef PANELHOST_INSTALLED_PLUGIN_FOLDER
#define PANELHOST_INSTALLED_PLUGIN_FOLDER "../lib/deckcue"
#endif
#ifndef PANELHOST_INSTALLED_DATA_FOLDER
#define PANELHOST_INSTALLED_DATA_FOLDER "../share/deckcue"
#endif

const char* installedPluginFolder() { return PANELHOST_INSTALLED_PLUGIN_FOLDER; }
const char* installedDataFolder() { return PANELHOST_INSTALLED_DATA_FOLDER; }

const char* pluginFileName() {
#if defined(_WIN32)
    return "deckcue.dll";
#else
    return "deckcue.so";
#endif
}

std::vector<std::string> pluginCandidates(const std::string& programPath, const std::string& builtPath) {
    std::vector<std::string> places;
    if (!programPath.empty()) {
        const fs::path folder = fs::path(programPath).parent_path();
        places.push_back((folder / pluginFileName()).lexically_normal().string());
        // lexically_normal folds the ".." as text, without resolving links: a program at
        // /x/bin/panelhost gives /x/lib/deckcue.so on Linux.
        places.push_back((folder / ".." / "lib" / pluginFileName()).lexically_normal().string());
        const std::string installed = (folder / installedPluginFolder() / pluginFileName()).lexically_normal().string();
        // An install folder of "../lib" would give the place just added; skipping it keeps the
        // error message from naming it twice.
        if (installed != places.back()) places.push_back(installed);
    }
    if (!builtPath.empty()) places.push_back(builtPath);
    return places;
}

std::string locatePlugin(const std::string& given, const std::string& programPath, const std::string& builtPath) {
    std::error_code error;
    // An explicit path is final: when it is unusable the search throws and does not fall back to a
    // candidate, so a typing error cannot run another plug-in.
    if (!given.empty()) {
        if (!fs::exists(given, error)) throw PluginNotFound("the plug-in " + given + " does not exist");
        if (fs::is_directory(given, error)) throw PluginNotFound("the plug-in " + given + " is a folder, not a file");
        return given;
    }
    std::string looked;
    for (const std::string& place : pluginCandidates(programPath, builtPath)) {
        if (fs::is_regular_file(place, error)) return place;
        looked += (looked.empty() ? "" : ", ") + place;
    }
    throw PluginNotFound(std::string("no plug-in ") + pluginFileName() + " found (looked at " + looked +
                         "); build it (cmake --build build) or give --plugin PATH");
}

std::vector<std::string> facilityCandidates(const std::string& programPath, const std::string& builtDir) {
    std::vector<std::string> places;
    if (!programPath.empty()) {
        const fs::path folder = fs::path(programPath).parent_path();
        places.push_back((folder / installedDataFolder() / "example_facility").lexically_normal().string());
    }
    if (!builtDir.empty()) places.push_back(builtDir);
    return places;
}

std::string locateDefaultFacility(const std::string& programPath, const std::string& builtDir) {
    std::error_code error;
    std::string looked;
    for (const std::string& place : facilityCandidates(programPath, builtDir)) {
        // Tests for the file inside, so an empty or half-copied folder is passed over and the next
        // place gets its turn.
        if (fs::is_regular_file(fs::path(place) / "config" / "instances.xml", error)) return place;
        looked += (looked.empty() ? "" : ", ") + place;
    }
    throw FacilityNotFound("no facility folder given and no example facility found (looked at " +
                           (looked.empty() ? std::string("nothing") : looked) +
                           "); give --facility DIR, a folder holding config/instances.xml");
}

std::string runningProgramPath(const char* argv0) {
    std::error_code error;
#if defined(_WIN32)
    // argv[0] is whatever the caller typed, often without a folder.
    char self[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // A length of 0 means failure and one equal to the buffer size means a truncated path; both
    // fall through to argv0.
    if (length > 0 && length < sizeof self) return self;
#else
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && !self.empty()) return self.string();
#endif
    // A bare "panelhost" was found through PATH, so joining it to the current folder would give a
    // wrong place. "bin/panelhost" started in /opt gives /opt/bin/panelhost, which holds as long
    // as the current folder has not changed since the start.
    if (argv0 != nullptr && fs::path(argv0).has_parent_path()) return fs::absolute(argv0, error).string();
    return "";
}

}  // namespace panelhost::app
