#include "panelhost/core/local_time_follower.h"

#include <limits>

#include "panelhost/core/host.h"

#if !defined(_WIN32)
#include "winapi_testing.h"
#endif

namespace panelhost {

namespace {

// The stand-in's clock is one per process: the newest follower drives it.
const LocalTimeFollower* owner = nullptr;

void advanceLocalTime(int64_t ms) {
#if !defined(_WIN32)
    while (ms > 0) {
        const int64_t step = ms > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : ms;
        winapi_advance_local_time(static_cast<uint32_t>(step));
        ms -= step;
    }
#else
    (void)ms;
#endif
}

}  // namespace

LocalTimeFollower::LocalTimeFollower(const HostSettings& settings, int64_t nowMs) : followedMs_(nowMs) {
#if !defined(_WIN32)
    const auto field = [](int value, int low, int high) {
        return value >= low && value <= high ? static_cast<WORD>(value) : static_cast<WORD>(0xFFFF);
    };
    SYSTEMTIME start{};
    start.wYear = field(settings.year, 1601, 30827);
    start.wMonth = field(settings.month, 1, 12);
    start.wDay = field(settings.day, 1, 31);
    start.wHour = field(settings.hour, 0, 23);
    start.wMinute = field(settings.minute, 0, 59);
    start.wSecond = field(settings.second, 0, 59);
    start.wMilliseconds = field(settings.millisecond, 0, 999);
    FILETIME check{};
    if (SystemTimeToFileTime(&start, &check) == FALSE) {
        throw HostError("the calendar start " + std::to_string(settings.day) + "/" + std::to_string(settings.month) +
                        "/" + std::to_string(settings.year) + " " + std::to_string(settings.hour) + ":" +
                        std::to_string(settings.minute) + ":" + std::to_string(settings.second) + "." +
                        std::to_string(settings.millisecond) + " is no valid local time");
    }
    winapi_fix_local_time(&start);
    advanceLocalTime(nowMs);
    owner = this;
#else
    (void)settings;
#endif
}

LocalTimeFollower::~LocalTimeFollower() {
    if (owner != this) return;
    owner = nullptr;
#if !defined(_WIN32)
    winapi_fix_local_time(nullptr);
#endif
}

void LocalTimeFollower::follow(int64_t nowMs) {
    if (owner != this || nowMs <= followedMs_) return;
    advanceLocalTime(nowMs - followedMs_);
    followedMs_ = nowMs;
}

}  // namespace panelhost
