// The two splitters, which must make exactly one allocation each (the copy
// of the text they cut in place). Floor: that one copy alone (length, new[],
// copy, delete[]).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/ratio_table.h"
#include "framework/parent_message.h"
#include "framework/velk_decoder.h"

namespace bench {
namespace {

// Results reach DoNotOptimize as values: this library version's in-out form
// for lvalues can be miscompiled by GCC.

// What the parent panel sends, and what the host answers an instance lookup with.
const char* const parentText = "instance=studio1_rot";
const char* const lookupReply = "101 10";

// Allocations made by one construction and destruction.
template <typename Make>
uint64_t allocationsOfOne(Make make) {
    const AllocationMeter meter;
    make();
    const AllocationCount made = meter.made();
    return made.news + made.mallocs;
}

bool exactlyOne(benchmark::State& state, uint64_t made, const char* what) {
    if (made == 1) return true;
    const std::string why = std::string(what) + " made " + std::to_string(made) + " allocations; it must make one";
    state.SkipWithError(why.c_str());
    return false;
}

void parentMessage(benchmark::State& state) {
    const auto make = [] {
        ParentMessage message(parentText);
        benchmark::DoNotOptimize(static_cast<const char*>(message.buffer));
    };
    if (!exactlyOne(state, allocationsOfOne(make), "ParentMessage")) return;
    const AllocationMeter meter;
    for (auto _ : state) make();
    meter.report(state);
}

void decoder(benchmark::State& state) {
    const auto make = [] {
        decodeVELKString tokens(lookupReply, '\'');
        benchmark::DoNotOptimize(static_cast<const char*>(tokens.buffer));
    };
    if (!exactlyOne(state, allocationsOfOne(make), "decodeVELKString")) return;
    const AllocationMeter meter;
    for (auto _ : state) make();
    meter.report(state);
}

void copyOnce(benchmark::State& state, const char* text) {
    const AllocationMeter meter;
    for (auto _ : state) {
        const std::size_t length = std::strlen(text);
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        benchmark::DoNotOptimize(static_cast<const char*>(copy));
        delete[] copy;
    }
    meter.report(state);
}

BENCHMARK(parentMessage)->Name("Splitter/ParentMessage");
BENCHMARK_CAPTURE(copyOnce, parent, parentText)->Name("Splitter/ParentMessage/floor");
BENCHMARK(decoder)->Name("Splitter/decodeVELKString");
BENCHMARK_CAPTURE(copyOnce, reply, lookupReply)->Name("Splitter/decodeVELKString/floor");

const bool rows = addRatioRow("Splitter/ParentMessage", "Splitter/ParentMessage/floor",
                              "\"instance=studio1_rot\" split in place: one allocation") &&
                  addRatioRow("Splitter/decodeVELKString", "Splitter/decodeVELKString/floor",
                              "the lookup reply \"101 10\" tokenised: one allocation");

}  // namespace
}  // namespace bench
