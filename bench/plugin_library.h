// The built plug-in, loaded by path as a host loads it and unloaded again.
//
// Threads: one at a time; dlopen and dlclose are the C library's.
#ifndef DECKCUE_BENCH_PLUGIN_LIBRARY_H
#define DECKCUE_BENCH_PLUGIN_LIBRARY_H

#include <string>

#include "deckcue/velk_client.h"

namespace bench {

// The plug-in built with the benchmarks.
const char* pluginPath();

class PluginLibrary {
public:
    // Loads the library (RTLD_NOW | RTLD_LOCAL) and finds the export; on
    // failure entry() is null and error() says why.
    explicit PluginLibrary(const char* path = pluginPath());
    // Unloads it; every script made from it must be destroyed before.
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    velk_load_client_script_fn entry() const { return entry_; }
    const std::string& error() const { return error_; }

    // Whether the library at `path` is mapped in this process now.
    static bool isLoaded(const char* path = pluginPath());

private:
    void* handle_ = nullptr;
    velk_load_client_script_fn entry_ = nullptr;
    std::string error_;
};

}  // namespace bench

#endif
