// The operating-system calls the system makes: the Windows calls themselves
// on Windows, our stand-in for them elsewhere.
#ifndef DECKCUE_PLATFORM_OS_CALLS_H
#define DECKCUE_PLATFORM_OS_CALLS_H

#include <ctime>
#include <string>

#if defined(_WIN32)
#include "platform/windows/winapi.h"
#else
#include "winapi.h"
#endif

namespace platform {

// The C runtime's reading of the local time, as the clip names use it.
// Leaves `out` as it is when the clock cannot be read.
inline void localCalendarTime(std::tm* out) {
#if defined(_WIN32)
    // The 64-bit calls: this C runtime's time_t is 32 bits wide for 32-bit
    // programs and runs out in January 2038.
    const __time64_t now = _time64(nullptr);
    if (const std::tm* local = _localtime64(&now)) *out = *local;
#else
    winapi_local_tm(out);
#endif
}

// Where the file system has a Windows-style path: the path itself on Windows,
// the stand-in's mapping of it elsewhere (the one its own file calls use).
inline std::string nativePath(const char* path) { return winapiNativePath(path); }

}  // namespace platform

#endif
