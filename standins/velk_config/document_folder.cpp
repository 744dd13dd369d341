#include "document_folder.h"

#include <cstdlib>

#include "winapi.h"

namespace velk_config_internal {
namespace {

// Undefined and defined-but-empty count alike as not set.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The facility's configuration root, Windows-style: CC_ROOT\CC_SYSTEM\config
// when both are set, else "ConfigPath" of section "Config" in
// c:\velk_config.ini, else WINDIR, else empty. The plug-in's log finds its
// folder by the same rule (support/config_root.cpp); the two must agree, or
// the documents are looked for in one place and the log written in another.
// The rule is repeated rather than shared: this library is the maker's and
// links nothing of the plug-in, whose support layer links this library.
std::string configRoot() {
    const std::string root = environment("CC_ROOT");
    const std::string system = environment("CC_SYSTEM");
    if (!root.empty() && !system.empty()) return root + "\\" + system + "\\config";

    // The same buffer as the plug-in's, so a long value is cut where it cuts it.
    char path[260] = {};
    GetPrivateProfileStringA("Config", "ConfigPath", "", path, sizeof path, "c:\\velk_config.ini");
    if (path[0] != '\0') return path;

    return environment("WINDIR");
}

bool endsInSeparator(const std::string& folder) {
#if defined(_WIN32)
    if (folder.back() == '\\') return true;
#endif
    return folder.back() == '/';
}

}  // namespace

// VELK_CONFIG_DIR, a native path, overrides the configuration root.
std::string documentFolder() {
    std::string folder = environment("VELK_CONFIG_DIR");
    if (folder.empty()) {
        const std::string root = configRoot();
        if (root.empty()) return folder;
        // A Windows-style root ("D:\\facility") lands where the Windows calls
        // put that path, beside the log.
        folder = winapiNativePath(root.c_str());
        if (folder.empty()) return folder;
    }
    if (!endsInSeparator(folder)) folder += '/';
    return folder;
}

}  // namespace velk_config_internal
