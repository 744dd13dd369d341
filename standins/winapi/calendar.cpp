// Calendar fields <-> 100-ns counts since 1601-01-01, proleptic Gregorian.
#include <cstdint>

#include "winapi.h"

namespace {

constexpr uint64_t ticksPerMillisecond = 10000;
constexpr uint64_t ticksPerSecond = 1000 * ticksPerMillisecond;
constexpr uint64_t ticksPerDay = 86400 * ticksPerSecond;

constexpr int64_t firstYear = 1601;
// The last year that fits whole below 2^63 ticks, so every count made from an accepted date has
// its top bit clear.
constexpr int64_t lastYear = 30827;

bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int64_t year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table unchecked, so callers must pass 1 to 12.
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Days from 1601-01-01 to the given date; 1601 starts a 400-year cycle,
// which keeps the arithmetic free of negative numbers.
int64_t daysSince1601(int64_t year, int month, int day) {
    const int64_t y = year - firstYear;
    // The divisions count the leap days of the full years before this one. For 2000-03-01, y is
    // 399: 145635 + 99 - 3 + 0 = 145731 days, then 60 for January and February, giving 145791.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += daysInMonth(year, m);
    return days + day - 1;
}

}  // namespace

extern "C" {

BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* file) {
    if (system == nullptr || file == nullptr) return FALSE;
    const SYSTEMTIME& s = *system;
    if (s.wYear < firstYear || s.wYear > lastYear) return FALSE;
    if (s.wMonth < 1 || s.wMonth > 12) return FALSE;
    // Must follow the month check, because daysInMonth reads its table at month - 1.
    if (s.wDay < 1 || s.wDay > daysInMonth(s.wYear, s.wMonth)) return FALSE;
    if (s.wHour > 23 || s.wMinute > 59 || s.wSecond > 59 || s.wMilliseconds > 999) return FALSE;

    const uint64_t days = static_cast<uint64_t>(daysSince1601(s.wYear, s.wMonth, s.wDay));
    const uint64_t ticks = days * ticksPerDay +
                           (static_cast<uint64_t>(s.wHour) * 3600 + s.wMinute * 60u + s.wSecond) * ticksPerSecond +
                           static_cast<uint64_t>(s.wMilliseconds) * ticksPerMillisecond;
    file->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    file->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file, SYSTEMTIME* system) {
    if (file == nullptr || system == nullptr) return FALSE;
    const uint64_t ticks = (static_cast<uint64_t>(file->dwHighDateTime) << 32) | file->dwLowDateTime;
    if (ticks >> 63) return FALSE;

    int64_t days = static_cast<int64_t>(ticks / ticksPerDay);
    uint64_t rest = ticks % ticksPerDay;

    SYSTEMTIME s{};
    // 1601-01-01 was a Monday.
    s.wDayOfWeek = static_cast<WORD>((days + 1) % 7);

    // Whole 400-, 100-, 4- and 1-year spans; the last span of each kind is
    // one day longer (it ends in a leap day), hence the caps at 3.
    const int64_t cycles = days / 146097;
    // 400 years hold 400 * 365 + 97 = 146097 days.
    days %= 146097;
    int64_t centuries = days / 36524;
    // Day 146096 is 2000-12-31: 146096 / 36524 gives 4, capped to 3, which leaves 36524. That
    // makes 24 quads and 1460 days, where the year count is capped from 4 to 3 as well, leaving
    // day 365 of 2000.
    if (centuries == 4) centuries = 3;
    days -= centuries * 36524;
    // No cap is needed here: at most 36524 days remain, so the quotient never exceeds 24.
    const int64_t quads = days / 1461;
    days %= 1461;
    int64_t years = days / 365;
    if (years == 4) years = 3;
    days -= years * 365;

    const int64_t year = firstYear + cycles * 400 + centuries * 100 + quads * 4 + years;
    int month = 1;
    // The days left are fewer than the year has, so the loop stops by December.
    while (days >= daysInMonth(year, month)) {
        days -= daysInMonth(year, month);
        ++month;
    }
    s.wYear = static_cast<WORD>(year);
    s.wMonth = static_cast<WORD>(month);
    s.wDay = static_cast<WORD>(days + 1);

    // Milliseconds come first, since the next step reduces rest to whole seconds.
    s.wMilliseconds = static_cast<WORD>((rest % ticksPerSecond) / ticksPerMillisecond);
    rest /= ticksPerSecond;
    s.wSecond = static_cast<WORD>(rest % 60);
    s.wMinute = static_cast<WORD>((rest / 60) % 60);
    s.wHour = static_cast<WORD>(rest / 3600);
    *system = s;
    return TRUE;
}

}  // extern "C"
