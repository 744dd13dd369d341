// Keeps the plug-in's local time (the Windows stand-in's clock, which its
// log timestamps and clip names read) in step with a virtual clock: fixed
// at a calendar start for virtual 0 ms, moved on with every advance. The
// stand-in's clock is one per process: the newest follower drives it, and
// an older one still alive neither moves it nor, when it goes, frees it.
//
// Where the stand-in is not built (Windows), the plug-in reads the real
// local time and this does nothing.
//
// Threads: on the host's thread.
#ifndef PANELHOST_CORE_LOCAL_TIME_FOLLOWER_H
#define PANELHOST_CORE_LOCAL_TIME_FOLLOWER_H

#include <cstdint>

namespace panelhost {

struct HostSettings;

class LocalTimeFollower {
public:
    // Fixes the local time at the settings' calendar start plus `nowMs`.
    // Throws HostError for a calendar start that is no valid time.
    LocalTimeFollower(const HostSettings& settings, int64_t nowMs);
    // Returns the stand-in to the real clock, if this follower drives it.
    ~LocalTimeFollower();
    LocalTimeFollower(const LocalTimeFollower&) = delete;
    LocalTimeFollower& operator=(const LocalTimeFollower&) = delete;

    // Moves the local time on to match `nowMs` (never back).
    void follow(int64_t nowMs);

private:
    int64_t followedMs_;
};

}  // namespace panelhost

#endif
