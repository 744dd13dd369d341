// A script plug-in opened by path, and its one export. The platform part
// lives in plugin_library_posix.cpp (dlopen) and plugin_library_windows.cpp
// (LoadLibraryA); exactly one of them is built.
//
// Threads: open and close on the host's thread.
#ifndef PANELHOST_CORE_PLUGIN_LIBRARY_H
#define PANELHOST_CORE_PLUGIN_LIBRARY_H

#include <string>

#include "deckcue/velk_client.h"

namespace panelhost {

class PluginLibrary {
public:
    // Opens the library at `path` and finds load_velk_client_script. Throws
    // HostError "cannot load plug-in PATH: REASON" or "PATH has no
    // load_velk_client_script export".
    explicit PluginLibrary(const std::string& path);
    // Closes this handle on the library (the system unloads it with the last one).
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }
    // Valid while this object lives.
    velk_load_client_script_fn entryPoint() const { return entry_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    velk_load_client_script_fn entry_ = nullptr;
};

}  // namespace panelhost

#endif
