// Test controls of the Windows stand-in: a fixed clock and a debugger-output
// sink. Not part of the Windows interface; only tests and test hosts use it.
#ifndef DECKCUE_WINAPI_TESTING_H
#define DECKCUE_WINAPI_TESTING_H

#include "winapi.h"

extern "C" {

// Fixes the local clock at `time` (null returns to the real clock). Its day
// of the week is ignored and worked out; fields that are no valid time are
// refused and leave the clock as it was.
WINAPI_STANDIN_API void winapi_fix_local_time(const SYSTEMTIME* time);

// Moves a fixed clock on by `milliseconds` (no effect on the real clock).
// Larger steps are several calls.
WINAPI_STANDIN_API void winapi_advance_local_time(uint32_t milliseconds);

// Sends debugger output to `sink` (null restores stderr).
typedef void (*winapi_debug_sink)(const char* text, void* context);
WINAPI_STANDIN_API void winapi_set_debug_sink(winapi_debug_sink sink, void* context);

}  // extern "C"

#endif
