// Heap allocations of the benchmark process, counted by replacements of the
// global operator new (every form) and, outside sanitizer builds, of malloc,
// calloc and realloc. They live in this binary only and count every call
// from any code in the process, the loaded plug-in and its libraries
// included, then forward to the C library's allocator.
//
// Threads: the counters may be read on any thread; the benchmarks run on
// one, and the counts are exact only while one thread allocates.
#ifndef DECKCUE_BENCH_ALLOCATION_COUNTER_H
#define DECKCUE_BENCH_ALLOCATION_COUNTER_H

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

struct AllocationCount {
    uint64_t news = 0;     // calls of a replaced operator new / new[]
    uint64_t mallocs = 0;  // calls of malloc, calloc and realloc
};

// The counts since the process started.
AllocationCount allocationsSoFar();

// Whether malloc is counted (not under the sanitizers, whose own allocator
// must see every block).
bool countsMalloc();

// Measures the allocations made between its construction and report().
class AllocationMeter {
public:
    AllocationMeter() : start_(allocationsSoFar()) {}
    // The allocations since construction.
    AllocationCount made() const;
    // Sets the counters "allocs" (operator new) and, where counted,
    // "mallocs", each per iteration of `state`.
    void report(benchmark::State& state) const;

private:
    AllocationCount start_;
};

}  // namespace bench

#endif
