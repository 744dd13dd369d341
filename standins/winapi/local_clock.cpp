// The one local clock: the real one, or a fixed reading that tests set.
#include <time.h>

#include <cstdint>
#include <mutex>

#include "winapi.h"
#include "winapi_testing.h"

namespace {

struct Clock {
    std::mutex lock;
    bool fixed = false;
    uint64_t ticks = 0;  // the fixed reading, 100-ns units since 1601
};

Clock& theClock() {
    static Clock clock;
    return clock;
}

uint64_t toTicks(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

FILETIME fromTicks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// The fixed reading as calendar fields; false on the real clock.
bool fixedReading(SYSTEMTIME* out) {
    Clock& clock = theClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    if (!clock.fixed) return false;
    const FILETIME f = fromTicks(clock.ticks);
    return FileTimeToSystemTime(&f, out) != FALSE;
}

void realReading(std::tm* calendar, long* milliseconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, calendar);
    *milliseconds = now.tv_nsec / 1000000;
}

}  // namespace

extern "C" {

void GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr) return;
    if (fixedReading(time)) return;
    std::tm calendar{};
    long milliseconds = 0;
    realReading(&calendar, &milliseconds);
    time->wYear = static_cast<WORD>(calendar.tm_year + 1900);
    time->wMonth = static_cast<WORD>(calendar.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(calendar.tm_wday);
    time->wDay = static_cast<WORD>(calendar.tm_mday);
    time->wHour = static_cast<WORD>(calendar.tm_hour);
    time->wMinute = static_cast<WORD>(calendar.tm_min);
    // A leap second reads as the last ordinary second, as Windows has none.
    time->wSecond = static_cast<WORD>(calendar.tm_sec > 59 ? 59 : calendar.tm_sec);
    time->wMilliseconds = static_cast<WORD>(milliseconds);
}

void winapi_local_tm(std::tm* out) {
    if (out == nullptr) return;
    SYSTEMTIME fixed{};
    if (!fixedReading(&fixed)) {
        long milliseconds = 0;
        realReading(out, &milliseconds);
        return;
    }
    std::tm calendar{};
    calendar.tm_year = fixed.wYear - 1900;
    calendar.tm_mon = fixed.wMonth - 1;
    calendar.tm_mday = fixed.wDay;
    calendar.tm_hour = fixed.wHour;
    calendar.tm_min = fixed.wMinute;
    calendar.tm_sec = fixed.wSecond;
    calendar.tm_wday = fixed.wDayOfWeek;
    const SYSTEMTIME newYear{fixed.wYear, 1, 0, 1, 0, 0, 0, 0};
    FILETIME start{}, at{};
    SystemTimeToFileTime(&newYear, &start);
    SystemTimeToFileTime(&fixed, &at);
    calendar.tm_yday = static_cast<int>((toTicks(at) - toTicks(start)) / (86400ull * 10000000ull));
    calendar.tm_isdst = 0;  // a fixed reading has no zone
    *out = calendar;
}

void winapi_fix_local_time(const SYSTEMTIME* time) {
    Clock& clock = theClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    if (time == nullptr) {
        clock.fixed = false;
        return;
    }
    FILETIME f{};
    // Fields that are no valid time leave the clock as it was: GetLocalTime
    // can only ever report a real calendar time.
    if (SystemTimeToFileTime(time, &f) == FALSE) return;
    clock.fixed = true;
    clock.ticks = toTicks(f);
}

void winapi_advance_local_time(uint32_t milliseconds) {
    Clock& clock = theClock();
    std::lock_guard<std::mutex> guard(clock.lock);
    if (clock.fixed) clock.ticks += static_cast<uint64_t>(milliseconds) * 10000u;
}

}  // extern "C"
