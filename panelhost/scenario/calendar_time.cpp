#include "panelhost/scenario/calendar_time.h"

#include <cstdio>

namespace panelhost::scenario {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

struct Moment {
    int64_t year;
    int month, day, hour, minute, second, millisecond;
};

Moment momentOf(const CalendarStart& start, int64_t ms) {
    const int64_t msOfDay = ((start.hour * 60 + start.minute) * 60 + start.second) * 1000LL + start.millisecond;
    int64_t total = daysFromCivil(start.year, start.month, start.day) * 86400000LL + msOfDay + ms;
    int64_t days = total / 86400000LL;
    int64_t rest = total % 86400000LL;
    if (rest < 0) {
        rest += 86400000LL;
        --days;
    }
    Moment m{};
    civilFromDays(days, m.year, m.month, m.day);
    m.millisecond = static_cast<int>(rest % 1000);
    m.second = static_cast<int>(rest / 1000 % 60);
    m.minute = static_cast<int>(rest / 60000 % 60);
    m.hour = static_cast<int>(rest / 3600000);
    return m;
}

}  // namespace

std::string calendarText(const CalendarStart& start, int64_t ms) {
    const Moment m = momentOf(start, ms);
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%04lld %02d:%02d:%02d.%03d", m.day, m.month,
                  static_cast<long long>(m.year), m.hour, m.minute, m.second, m.millisecond);
    return text;
}

std::string clockText(const CalendarStart& start, int64_t ms) {
    const Moment m = momentOf(start, ms);
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", m.hour, m.minute, m.second, m.millisecond);
    return text;
}

}  // namespace panelhost::scenario
