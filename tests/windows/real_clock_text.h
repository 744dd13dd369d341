// The Windows tests run the plug-in on the real clock, so they check each
// time it shows against readings of the clock taken around the call. These
// turn the clock and the plug-in's log stamps into one text form,
// "yyyy-MM-dd hh:mm:ss.zzz", that sorts as time does.
#ifndef DECKCUE_TESTS_WINDOWS_REAL_CLOCK_TEXT_H
#define DECKCUE_TESTS_WINDOWS_REAL_CLOCK_TEXT_H

#include <cstdio>
#include <string>

#include "platform/windows/winapi.h"

namespace real_clock_text {

// The local clock now.
inline std::string sortableNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

// A log stamp "dd/MM/yyyy hh:mm:ss.zzz " at the start of `line`; "" when
// the line starts with no stamp.
inline std::string sortableStamp(const std::string& line) {
    if (line.size() < 24 || line[2] != '/' || line[5] != '/' || line[10] != ' ' || line[23] != ' ') return "";
    return line.substr(6, 4) + "-" + line.substr(3, 2) + "-" + line.substr(0, 2) + line.substr(10, 13);
}

}  // namespace real_clock_text

#endif
