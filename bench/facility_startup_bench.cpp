// A facility's start and its end, as panelhost's modes go through them: the
// host made over a generated facility of N composites, the facility read
// and its recorders and studios started, an automatic loaded for every
// composite and named its instance, the start-up test passed (2.5 s of
// virtual time), and everything destroyed again. The facility's files are
// written once, before the timing; every cycle reads them as a start does.
//
// Floor: the same cycle for a facility of one composite, set against N
// times it. A cost that grows linearly with the composites (what reading
// config/instances.xml once, and every table found by key, give) keeps the
// ratio flat; one step per composite that reads the whole file or walks
// every composite makes it grow with N. Goal, printed with the table: at
// most 1.5 times the floor per composite, for 1 000 and for 10 000.
#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <string>

#include "bench/plugin_file.h"
#include "bench/ratio_table.h"
#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/facility_folder.h"
#include "tests/testkit/scratch.h"

namespace bench {
namespace {

// Past the automatic's start-up test, 2000 ms after it was made.
const int64_t startupMs = 2500;

// Counts what the host reports as going wrong: a start that fails is no figure.
class HostErrors : public panelhost::HostObserver {
public:
    void onHostError(panelhost::ScriptId, const std::string& message) override {
        if (first.empty()) first = message;
    }
    std::string first;
};

// One start and end of the facility in `dir`, which has `count` composites.
void startAndEnd(const std::string& dir, int count, HostErrors& errors) {
    panelhost::VirtualClock clock;
    panelhost::HostSettings settings;
    settings.facilityDir = dir;
    auto host = std::make_unique<panelhost::Host>(clock, settings);
    host->addObserver(errors);
    auto facility = std::make_unique<panelhost::Facility>(*host);
    facility->start();
    for (int k = 1; k <= count; ++k) {
        const panelhost::ScriptId id = host->loadScript(pluginPath(), "");
        host->sendParentMessage(id, "instance=" + panelhost::generatedCompositeName(k));
    }
    host->runFor(startupMs);
    // The facility detaches its drivers from the host, which goes last and
    // destroys the automatics.
    facility.reset();
    host.reset();
}

void facilityStartup(benchmark::State& state, int count) {
    if (isPluginLoaded()) return state.SkipWithError("the plug-in is still loaded by another benchmark");
    try {
        scratch::Folder folder;
        const std::string dir = folder / "facility";
        panelhost::GeneratedFacility layout;
        layout.count = count;
        panelhost::writeGeneratedFacility(dir, layout);
        HostErrors errors;
        for (auto _ : state) startAndEnd(dir, count, errors);
        if (!errors.first.empty()) state.SkipWithError(("host error: " + errors.first).c_str());
        state.counters["composites"] = count;
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

bool registerAll() {
    benchmark::RegisterBenchmark("FacilityStartup/floor", [](benchmark::State& state) { facilityStartup(state, 1); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (const int count : {1000, 10000}) {
        const std::string name = "FacilityStartup/composites:" + std::to_string(count);
        benchmark::RegisterBenchmark(name.c_str(), [count](benchmark::State& state) { facilityStartup(state, count); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        addRatioRow(name, "FacilityStartup/floor",
                    "start and end of a facility of " + std::to_string(count) +
                        " composites (read, started, every automatic loaded and past its start-up test, destroyed) "
                        "against that of one composite, per composite",
                    count);
        addRatioGoal(name, 1.5);
    }
    return true;
}

const bool registered = registerAll();

}  // namespace
}  // namespace bench
