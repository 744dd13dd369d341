// Windows builds of the tests: the one test control of the POSIX stand-in
// (standins/winapi/winapi_testing.h) that has a counterpart on Windows, the
// debugger-output sink, here fed by the real OutputDebugStringA. The clock
// controls have none: the real clock is the only one there, so suites that
// fix it are not built for Windows.
#ifndef DECKCUE_TESTS_WINDOWS_WINAPI_TESTING_H
#define DECKCUE_TESTS_WINDOWS_WINAPI_TESTING_H

#include "platform/windows/winapi.h"

extern "C" {

// Hands every text written with OutputDebugStringA in this process, by any
// module, to `sink` from the writing thread (null stops the capture; the
// texts then go only to a debugger, as always). Texts reach the sink while
// no debugger is attached: an attached debugger takes them first.
typedef void (*winapi_debug_sink)(const char* text, void* context);
void winapi_set_debug_sink(winapi_debug_sink sink, void* context);

}  // extern "C"

#endif
