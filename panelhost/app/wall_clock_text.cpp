/*
 * Formats the local time of day from a single reading of the clock, so the seconds and the
 * milliseconds belong to the same moment.
 */
#include "panelhost/app/wall_clock_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace panelhost::app {

std::string wallClockText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // What is left after whole seconds: 61120 ms gives 120, printed as three digits.
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}

}  // namespace panelhost::app
