/*
 * Counts heap allocations by replacing the global allocation functions: an allocating call bumps a
 * counter and is forwarded to the C library, while releases pass through uncounted. Nothing resets
 * the two counters, so a measurement is a difference: the meter keeps the counts from its
 * construction and subtracts them from later ones. A build switch decides whether malloc and its
 * relatives are replaced too; without it the malloc counter stays at 0.
 */
#include "bench/allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Plain loads and stores: no locked instruction on the paths being timed.
std::atomic<uint64_t> newCalls{0};
std::atomic<uint64_t> mallocCalls{0};

// A load and a separate store: two threads bumping at once can both read 41 and both store 42,
// losing one call.
inline void bump(std::atomic<uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

#if defined(DECKCUE_BENCH_COUNT_MALLOC)
// glibc's own entry points of its allocator. Forwarding to them keeps one
// allocator for every block, also for those that the calls not replaced
// here (memalign, posix_memalign, aligned_alloc) hand out and our free
// releases.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

extern "C" void* malloc(std::size_t size) noexcept {
    bump(mallocCalls);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    bump(mallocCalls);
    return __libc_calloc(count, size);
}

// One count per call, whether the block grows in place, moves or is new.
extern "C" void* realloc(void* block, std::size_t size) noexcept {
    bump(mallocCalls);
    return __libc_realloc(block, size);
}

extern "C" void free(void* block) noexcept { __libc_free(block); }

namespace {
// operator new goes to the allocator directly, so it counts once, as a new.
inline void* rawAllocate(std::size_t size) noexcept { return __libc_malloc(size != 0 ? size : 1); }
inline void rawRelease(void* block) noexcept { __libc_free(block); }
}  // namespace
#else
namespace {
// malloc(0) may return null, which allocate() would take for exhaustion and turn into bad_alloc,
// so in both builds a request for no bytes asks for one.
inline void* rawAllocate(std::size_t size) noexcept { return std::malloc(size != 0 ? size : 1); }
inline void rawRelease(void* block) noexcept { std::free(block); }
}  // namespace
#endif

namespace {

void* allocate(std::size_t size) {
    // Counted before the attempt, so a call that ends in bad_alloc is in the figure as well.
    bump(newCalls);
    if (void* block = rawAllocate(size)) return block;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
    bump(newCalls);
    return rawAllocate(size);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
// The delete forms share one release, the counterpart of the allocator behind the new forms; a
// null block is fine, as free ignores it.
void operator delete(void* block) noexcept { rawRelease(block); }
void operator delete[](void* block) noexcept { rawRelease(block); }
void operator delete(void* block, std::size_t) noexcept { rawRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { rawRelease(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { rawRelease(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { rawRelease(block); }

namespace bench {

AllocationCount allocationsSoFar() {
    AllocationCount count;
    count.news = newCalls.load(std::memory_order_relaxed);
    count.mallocs = mallocCalls.load(std::memory_order_relaxed);
    return count;
}

bool countsMalloc() {
#if defined(DECKCUE_BENCH_COUNT_MALLOC)
    return true;
#else
    return false;
#endif
}

AllocationCount AllocationMeter::made() const {
    const AllocationCount now = allocationsSoFar();
    AllocationCount made;
    made.news = now.news - start_.news;
    made.mallocs = now.mallocs - start_.mallocs;
    return made;
}

void AllocationMeter::report(benchmark::State& state) const {
    // Taken before the counters below are filled in, since inserting into that map allocates too.
    // With 3000 news over 1000 iterations, "allocs" shows 3.
    const AllocationCount count = made();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(count.news), benchmark::Counter::kAvgIterations);
    if (countsMalloc()) {
        state.counters["mallocs"] =
            benchmark::Counter(static_cast<double>(count.mallocs), benchmark::Counter::kAvgIterations);
    }
}

}  // namespace bench
