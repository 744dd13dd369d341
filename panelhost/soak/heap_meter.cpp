#include "panelhost/soak/heap_meter.h"

#include <cstdio>

#if defined(__has_include)
#if __has_include(<malloc.h>) && !defined(_WIN32)
#include <malloc.h>
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define PANELHOST_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PANELHOST_SOAK_ASAN 1
#endif
#endif

namespace panelhost::soak {

HeapReading heapInUse() {
    HeapReading reading;
#if defined(_WIN32)
    reading.why = "Windows has no glibc heap statistics";
#elif defined(PANELHOST_SOAK_ASAN)
    reading.why = "the address sanitizer replaces malloc";
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    reading.bytes = static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
#else
    reading.why = "the C library is not glibc 2.33 or later";
#endif
    return reading;
}

std::string heapText(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace panelhost::soak
