// The soak in virtual time (panelhost/soak): K automatics through their
// random days with the promises checked after every moment, as
// `panelhost soak` runs them, timed from the first load to the end of the
// run (the scratch facility's set-up and removal left out). The promises'
// bounds are set wider than any day, so that a breach of the automatic
// does not end the run early; every check still runs as in a soak.
//
// Reported: automatic-hours (facility hours times automatics) per wall
// second, and the wall time per automatic-hour. Floor: one automatic's day;
// 10, 100 and 1000 automatics are set against it per automatic-hour, so
// that the same ratio at every count means a soak's cost grows linearly
// with the automatics. Goals, printed with the table as met or missed: at
// most 1.5 times the floor, and at most 12.5 ms of wall time per
// automatic-hour (80 automatic-hours per wall second), at every count.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio_table.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/soak/soak_run.h"

namespace bench {
namespace {

panelhost::soak::InvariantBounds neverBroken() {
    panelhost::soak::InvariantBounds bounds;
    const int64_t day = 48LL * 3600 * 1000;
    bounds.graceMs = day;
    bounds.startSlackMs = day;
    bounds.driverDetectionMs = day;
    bounds.failureShownMs = day;
    bounds.recordWindowMs = 0;  // no two commands are less than 0 ms apart
    return bounds;
}

void soak(benchmark::State& state, int automatics, double hours) {
    panelhost::soak::SoakSettings settings;
    settings.pluginPath = DECKCUE_PLUGIN_PATH;
    settings.facilityDir = panelhost::exampleFacilityDir();
    settings.hours = hours;
    settings.seed = 1;
    settings.automatics = automatics;
    settings.bounds = neverBroken();
    double automaticHours = 0;
    double wall = 0;
    for (auto _ : state) {
        const panelhost::soak::SoakResult result = panelhost::soak::runFacilitySoak(settings);
        if (result.outcome != panelhost::soak::SoakResult::Outcome::held) {
            state.SkipWithError(("the soak did not run to its end: " + result.problem +
                                 (result.breach ? result.breach->message : std::string()))
                                    .c_str());
            return;
        }
        state.SetIterationTime(result.wallSeconds);
        automaticHours += static_cast<double>(result.facilityMs) / 3600000.0 * automatics;
        wall += result.wallSeconds;
    }
    state.counters["automatic_h_per_s"] = wall > 0 ? automaticHours / wall : 0;
    state.counters["ms_per_automatic_h"] = automaticHours > 0 ? wall * 1000 / automaticHours : 0;
}

bool registerAll() {
    // A day for one and ten automatics, an hour for more (an hour of a
    // thousand is a thousand automatic-hours).
    struct Size {
        int automatics;
        double hours;
    };
    const Size floor{1, 24};
    benchmark::RegisterBenchmark("Soak/floor", [floor](benchmark::State& state) {
        soak(state, floor.automatics, floor.hours);
    })->UseManualTime()->Unit(benchmark::kMillisecond);
    addCounterRow("Soak/floor", {"automatic_h_per_s", "ms_per_automatic_h"});
    for (const Size size : {Size{10, 24}, Size{100, 1}, Size{1000, 1}}) {
        const std::string name = "Soak/automatics:" + std::to_string(size.automatics);
        benchmark::RegisterBenchmark(name.c_str(), [size](benchmark::State& state) {
            soak(state, size.automatics, size.hours);
        })->UseManualTime()->Unit(benchmark::kMillisecond);
        const double automaticHours = size.automatics * size.hours;
        addRatioRow(name, "Soak/floor",
                    std::to_string(size.automatics) + " automatics for " +
                        (size.hours == 1 ? std::string("an hour") : std::string("a day")) +
                        " with the promises checked, against one automatic's day, per automatic-hour",
                    automaticHours / (floor.automatics * floor.hours));
        addCounterRow(name, {"automatic_h_per_s", "ms_per_automatic_h"});
        addRatioGoal(name, 1.5);
        addCounterGoal(name, "ms_per_automatic_h", 12.5);
    }
    return true;
}

const bool registered = registerAll();

}  // namespace
}  // namespace bench
