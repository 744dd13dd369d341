// Start-up: load the plug-in, construct an automatic, resolve its instance,
// destroy it, unload. Floor: a bare dlopen and dlclose of the same file.
// Beside it the automatic's own part alone, with the library loaded
// throughout, against the same floor.
//
// Both cycles must really map and unmap the library: no other handle to it
// may be open while they run, and each checks afterwards that it is gone.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <optional>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/bench_facility.h"
#include "bench/discarding_host.h"
#include "bench/plugin_file.h"
#include "bench/ratio_table.h"

namespace bench {
namespace {

bool unloadedBefore(benchmark::State& state) {
    if (!isPluginLoaded()) return true;
    state.SkipWithError("the plug-in is already loaded; the cycle would not load it");
    return false;
}

void unloadedAfter(benchmark::State& state) {
    if (isPluginLoaded()) state.SkipWithError("the plug-in stayed loaded after dlclose");
}

void startupCycle(benchmark::State& state) {
    FacilityFolder facility;
    if (!facility.error().empty()) return state.SkipWithError(facility.error().c_str());
    if (!unloadedBefore(state)) return;
    DiscardingHost host;
    FacilityFolder::answerLookups(host);
    uint64_t failures = 0;
    std::string why;
    const AllocationMeter meter;
    for (auto _ : state) {
        // Loaded by the panel host's own loader, as a host loads it.
        std::optional<panelhost::PluginLibrary> plugin;
        if (!openPlugin(plugin, why)) {
            ++failures;
            continue;
        }
        Automatic automatic(plugin->entryPoint(), host);
        if (!automatic.created()) {
            ++failures;
            continue;
        }
        automatic.message("instance=studio1_rot");
    }
    meter.report(state);
    if (failures != 0) {
        why = "the plug-in did not load or construct " + std::to_string(failures) + " times" +
              (why.empty() ? std::string() : ": " + why);
        return state.SkipWithError(why.c_str());
    }
    unloadedAfter(state);
}

// The automatic's own part of the cycle: the library stays loaded, and each
// iteration constructs, resolves and destroys.
void automaticOnly(benchmark::State& state) {
    FacilityFolder facility;
    if (!facility.error().empty()) return state.SkipWithError(facility.error().c_str());
    if (!unloadedBefore(state)) return;
    DiscardingHost host;
    FacilityFolder::answerLookups(host);
    std::string why;
    {
        std::optional<panelhost::PluginLibrary> plugin;
        if (!openPlugin(plugin, why)) return state.SkipWithError(why.c_str());
        uint64_t failures = 0;
        const AllocationMeter meter;
        for (auto _ : state) {
            Automatic automatic(plugin->entryPoint(), host);
            if (!automatic.created()) {
                ++failures;
                continue;
            }
            automatic.message("instance=studio1_rot");
        }
        meter.report(state);
        if (failures != 0) return state.SkipWithError("the export returned null");
    }
    unloadedAfter(state);
}

void bareLoad(benchmark::State& state) {
    if (!unloadedBefore(state)) return;
    const char* path = pluginPath();
    uint64_t failures = 0;
    const AllocationMeter meter;
    for (auto _ : state) {
        void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ++failures;
            continue;
        }
        ::dlclose(handle);
    }
    meter.report(state);
    if (failures != 0) return state.SkipWithError("the plug-in did not load");
    unloadedAfter(state);
}

BENCHMARK(startupCycle)->Name("Startup/cycle");
BENCHMARK(bareLoad)->Name("Startup/cycle/floor");
BENCHMARK(automaticOnly)->Name("Startup/automatic");

const bool rows =
    addRatioRow("Startup/cycle", "Startup/cycle/floor",
                "dlopen, construct, resolve \"studio1_rot\", destroy, dlclose against dlopen and dlclose") &&
    addRatioRow("Startup/automatic", "Startup/cycle/floor",
                "construct, resolve \"studio1_rot\", destroy (library loaded) against the same dlopen and dlclose");

}  // namespace
}  // namespace bench
