// How much of the C library's heap the process holds: glibc's mallinfo2(),
// the bytes in use (arena and mapped blocks). Where that cannot be read the
// answer says why: on Windows, with a C library other than glibc, and under
// the address sanitizer, which replaces malloc with its own.
//
// Threads: any; reads the allocator's statistics.
#ifndef PANELHOST_SOAK_HEAP_METER_H
#define PANELHOST_SOAK_HEAP_METER_H

#include <cstdint>
#include <optional>
#include <string>

namespace panelhost::soak {

struct HeapReading {
    std::optional<uint64_t> bytes;  // in use; nullopt when not measured
    std::string why;                // when not measured: why not
};

HeapReading heapInUse();

// "12.3 MB" (decimal units, one decimal).
std::string heapText(uint64_t bytes);

}  // namespace panelhost::soak

#endif
