// Stand-in for the Windows calls the system makes, on POSIX.
// Each call keeps the documented semantics of its Windows namesake.
// On Windows the real <windows.h> is used instead and this library is not built.
//
//   - Paths: a Windows path such as "c:\velk_config.ini" names a file under
//     the folder given by VELK_DRIVE_C (default "/"): the drive letter and
//     colon are dropped and backslashes read as slashes. Every drive letter
//     maps to that one folder, so "D:\facility" is $VELK_DRIVE_C/facility.
//     Other paths are used as they are, with backslashes read as slashes.
//   - Local time: one clock source serves GetLocalTime and the C-runtime
//     style reading used for clip names; tests can fix it (winapi_testing.h).
//   - Debugger output goes to a sink that tests can capture (default: stderr).
#ifndef DECKCUE_WINAPI_H
#define DECKCUE_WINAPI_H

#include <cstdint>
#include <ctime>
#include <string>

#if defined(_WIN32)
#error "use <windows.h> on Windows"
#endif

#define WINAPI_STANDIN_API __attribute__((visibility("default")))

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef int BOOL;
typedef const char* LPCSTR;
typedef char* LPSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(0xFFFFFFFFu))
#define FILE_ATTRIBUTE_DIRECTORY (static_cast<DWORD>(0x10u))
#define FILE_ATTRIBUTE_NORMAL (static_cast<DWORD>(0x80u))

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1 to 12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 100-nanosecond intervals since 1 January 1601, low half first.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SECURITY_ATTRIBUTES;

extern "C" {

// Copies the value of `key` in `section` of the initialisation file into
// `buffer` (at most size - 1 characters and a terminator), or `defaultValue`
// when the file, section or key is missing. Section and key match without
// regard to case; lines starting with ";" or "#" are comments; blanks around
// section names, keys and values are dropped, and so are double quotes
// around a whole value. Only the first section of a name is searched.
// Returns the number of characters copied; a null buffer or a size of 0
// copies nothing. Listing sections or keys (a null section or key) is not
// offered: it gives the default. Only a regular file of at most 1 MiB is
// read: a folder, a FIFO or a device at the path (never opened) or a larger
// file gives the default as a missing file does, and says so on the
// debugger output with the path.
WINAPI_STANDIN_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                                  LPSTR buffer, DWORD size, LPCSTR fileName);

// Attributes of the file or folder at `path`, or INVALID_FILE_ATTRIBUTES.
WINAPI_STANDIN_API DWORD GetFileAttributesA(LPCSTR path);

// Creates one folder level. Non-zero on success.
WINAPI_STANDIN_API BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* security);

// The current local time, with milliseconds and the day of the week.
WINAPI_STANDIN_API void GetLocalTime(SYSTEMTIME* time);

// Calendar fields to the 100-ns count. Fails (returns 0) for a month outside
// 1 to 12, a day not valid for its month and year, hour, minute, second or
// milliseconds out of range, or a year outside 1601 to 30827. The day of
// the week is ignored.
WINAPI_STANDIN_API BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* file);

// The 100-ns count back to calendar fields, day of the week filled in.
// Fails for counts with the top bit set.
WINAPI_STANDIN_API BOOL FileTimeToSystemTime(const FILETIME* file, SYSTEMTIME* system);

// Writes a text to the debugger output.
WINAPI_STANDIN_API void OutputDebugStringA(LPCSTR text);

// The current local time as the C runtime's localtime() gives it, read
// from the same clock as GetLocalTime.
WINAPI_STANDIN_API void winapi_local_tm(std::tm* out);

// The POSIX path that every call above uses for the Windows path `path`
// (the mapping described at the top of this file). Copies at most size - 1
// characters and a terminator into `out` (nothing when `out` is null or
// `size` is 0) and returns the length of the whole mapped path, so a
// result >= size means it was cut. A null path maps to "".
WINAPI_STANDIN_API DWORD winapi_native_path(LPCSTR path, LPSTR out, DWORD size);

}  // extern "C"

// The mapping above as a std::string: one call for a path that fits the
// buffer on the stack, which every usual path does.
inline std::string winapiNativePath(const char* path) {
    char buffer[512];
    const DWORD length = winapi_native_path(path, buffer, sizeof buffer);
    if (length < sizeof buffer) return std::string(buffer, length);
    std::string native(length, '\0');
    winapi_native_path(path, &native[0], length + 1);
    return native;
}

#endif
