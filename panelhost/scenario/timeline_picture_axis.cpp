#include "panelhost/scenario/timeline_picture_axis.h"

#include <cstdio>
#include <ctime>

#include "panelhost/scenario/calendar_time.h"

namespace panelhost::scenario {

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// The first multiple of `step` at or after `value` (step > 0).
int64_t ceilToStep(int64_t value, int64_t step) {
    int64_t quotient = value / step;
    if (quotient * step < value) ++quotient;
    return quotient * step;
}

struct LocalParts {
    int day = 1, month = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

LocalParts localParts(const TimelineClock& clock, int64_t ms) {
    LocalParts parts;
    if (clock.virtualTime) {
        // "dd/MM/yyyy hh:mm:ss.zzz", the calendar the plug-in sees.
        const std::string text = calendarText(clock.calendar, ms);
        std::sscanf(text.c_str(), "%d/%d/%*d %d:%d:%d.%d", &parts.day, &parts.month, &parts.hour, &parts.minute,
                    &parts.second, &parts.millisecond);
        return parts;
    }
    const int64_t wall = clock.wallMsAtZero + ms;
    int64_t seconds = wall / 1000;
    int64_t millis = wall % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &whole);
#else
    localtime_r(&whole, &local);
#endif
    parts.day = local.tm_mday;
    parts.month = local.tm_mon + 1;
    parts.hour = local.tm_hour;
    parts.minute = local.tm_min;
    parts.second = local.tm_sec;
    parts.millisecond = static_cast<int>(millis);
    return parts;
}

}  // namespace

AxisTicks axisTicks(const TimelineClock& clock, int64_t fromMs, int64_t toMs, int most) {
    static const int64_t steps[] = {
        100,          200,          500,          kSecond,      2 * kSecond,  5 * kSecond, 10 * kSecond,
        15 * kSecond, 30 * kSecond, kMinute,      2 * kMinute,  5 * kMinute,  10 * kMinute, 15 * kMinute,
        30 * kMinute, kHour,        2 * kHour,    3 * kHour,    6 * kHour,    12 * kHour,  kDay,
        2 * kDay,     7 * kDay,     14 * kDay,    30 * kDay,
    };
    AxisTicks ticks;
    if (most < 1) most = 1;
    const int64_t span = toMs > fromMs ? toMs - fromMs : 1;
    ticks.stepMs = 0;
    for (int64_t step : steps) {
        if (span / step <= most) {
            ticks.stepMs = step;
            break;
        }
    }
    if (ticks.stepMs == 0) ticks.stepMs = ceilToStep(span / most + 1, 30 * kDay);
    // Virtual time counts from the run's start; real time from the wall
    // clock's epoch, so that ticks fall on whole seconds and minutes.
    const int64_t origin = clock.virtualTime ? 0 : clock.wallMsAtZero;
    for (int64_t at = ceilToStep(fromMs + origin, ticks.stepMs) - origin; at <= toMs; at += ticks.stepMs) {
        ticks.at.push_back(at);
    }
    return ticks;
}

std::string localTimeText(const TimelineClock& clock, int64_t ms, bool date, bool millis) {
    const LocalParts p = localParts(clock, ms);
    char text[40];
    if (date) {
        std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d:%02d", p.day, p.month, p.hour, p.minute, p.second);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    }
    std::string out = text;
    if (millis) {
        std::snprintf(text, sizeof text, ".%03d", p.millisecond);
        out += text;
    }
    return out;
}

std::string runTimeText(int64_t ms, bool millis) {
    const bool negative = ms < 0;
    const int64_t value = negative ? -ms : ms;
    const long long days = static_cast<long long>(value / kDay);
    const long long hours = static_cast<long long>(value / kHour % 24);
    const long long minutes = static_cast<long long>(value / kMinute % 60);
    const long long seconds = static_cast<long long>(value / kSecond % 60);
    char text[64];
    if (days > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld:%02lld", days, hours, minutes, seconds);
    } else if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    }
    std::string out = (negative ? "-" : "") + std::string(text);
    if (millis) {
        std::snprintf(text, sizeof text, ".%03lld", static_cast<long long>(value % kSecond));
        out += text;
    }
    return out;
}

std::string momentText(const TimelineClock& clock, int64_t ms) {
    std::string text = localTimeText(clock, ms, false, true);
    if (clock.virtualTime) text += " (" + runTimeText(ms, ms % kSecond != 0) + ")";
    return text;
}

}  // namespace panelhost::scenario
