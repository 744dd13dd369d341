// Windows builds: the real Windows calls under the name of their POSIX
// stand-in's header (standins/winapi/winapi.h, not built for Windows), so
// code written against the stand-in, such as the configuration library's,
// compiles unchanged. Only the stand-in's interface is offered here, not its
// test controls (winapi_testing.h): on Windows the clock is the real one.
#ifndef DECKCUE_PLATFORM_WINDOWS_WINAPI_H
#define DECKCUE_PLATFORM_WINDOWS_WINAPI_H

#if !defined(_WIN32)
#error "platform/windows is for Windows builds; elsewhere the stand-in's winapi.h is used"
#endif

// std::min and std::max stay usable; only the calls the system makes are needed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

// A Windows path is already the path the file system takes: the stand-in's
// mapping of drive letters into a folder is the identity here.
inline std::string winapiNativePath(const char* path) { return path != nullptr ? path : ""; }

#endif
