/*
 * Looks the plug-in up with the dynamic loader and opens it through the host's loader, turning a
 * HostError into a false return.
 */
#include "bench/plugin_file.h"

#include <dlfcn.h>

#include "panelhost/core/host.h"

namespace bench {

const char* pluginPath() { return DECKCUE_PLUGIN_PATH; }

bool isPluginLoaded(const char* path) {
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

bool openPlugin(std::optional<panelhost::PluginLibrary>& plugin, std::string& why) {
    // Emptied first, so a constructor that throws leaves nothing behind.
    plugin.reset();
    try {
        plugin.emplace(pluginPath());
        return true;
    } catch (const panelhost::HostError& error) {
        why = error.what();
        return false;
    }
}

}  // namespace bench
