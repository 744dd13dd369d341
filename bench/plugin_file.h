// The plug-in built with the benchmarks: where it is, whether it is mapped
// in this process, and opening it with the panel host's own loader
// (panelhost::PluginLibrary), so that the benchmarks load it as the host
// does.
//
// Threads: one at a time, the caller's; dlopen and dlclose are the C
// library's.
#ifndef DECKCUE_BENCH_PLUGIN_FILE_H
#define DECKCUE_BENCH_PLUGIN_FILE_H

#include <optional>
#include <string>

#include "panelhost/core/plugin_library.h"

namespace bench {

// The plug-in built with the benchmarks.
const char* pluginPath();

// Whether the library at `path` is mapped in this process now (asked with
// RTLD_NOLOAD, which maps nothing).
bool isPluginLoaded(const char* path = pluginPath());

// Opens the plug-in into `plugin` (which owns it from then on; every script
// made from it must be destroyed before it goes). False, with `plugin` left
// empty and the host's reason in `why`, when it does not load.
bool openPlugin(std::optional<panelhost::PluginLibrary>& plugin, std::string& why);

}  // namespace bench

#endif
