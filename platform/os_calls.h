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
inline void localCalendarTime(std::tm* out) {
#if defined(_WIN32)
    std::time_t now = std::time(nullptr);
    localtime_s(out, &now);
#else
    winapi_local_tm(out);
#endif
}

// Where the file system has a Windows-style path: the path itself on Windows,
// the stand-in's mapping of it elsewhere (the one its own file calls use).
inline std::string nativePath(const char* path) { return winapiNativePath(path); }

}  // namespace platform

#endif
