// The operating-system calls the system makes: the Windows calls themselves
// on Windows, our stand-in for them elsewhere.
#ifndef DECKCUE_PLATFORM_OS_CALLS_H
#define DECKCUE_PLATFORM_OS_CALLS_H

#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#else
#include "winapi.h"
#endif

namespace platform {

// The C runtime's reading of the local time, as the clip names use it.
inline void localCalendarTime(std::tm* out) {
#if defined(_WIN32)
    std::time_t now = std::time(nullptr);
    localtime_s(out, &now);
#else
    winapi_local_tm(out);
#endif
}

}  // namespace platform

#endif
