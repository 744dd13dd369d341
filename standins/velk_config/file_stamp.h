// What tells a configuration file's versions apart without reading it, and
// when that can be trusted. The stamp is the file's identity, size and last
// modification and change times; a rewrite in place of the same size is a
// new stamp as soon as the file system's clock has moved on. Within one tick
// of that clock (a few milliseconds on file systems that keep nanoseconds,
// one or two seconds on those that keep whole seconds) a second rewrite
// leaves the stamp as it was, so a reading made that close to the file's
// last change is not trusted on its stamp alone: the next opening compares
// the file's content. The same rule as the host's (panelhost/core/
// file_stamp.h), repeated because this library links nothing of the host.
#ifndef VELK_CONFIG_FILE_STAMP_H
#define VELK_CONFIG_FILE_STAMP_H

#include <cstdint>
#include <string>

namespace velk_config_internal {

struct FileStamp {
    bool present = false;  // a regular file was there
    std::uint64_t device = 0;
    std::uint64_t identity = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // since 1970, on the file system's clock
    std::int64_t changedNs = 0;   // the last change of content or metadata (POSIX ctime)
};

bool operator==(const FileStamp& a, const FileStamp& b);
inline bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }

// The stamp of the regular file at the native path `path`; not present for
// anything else or nothing.
FileStamp stampOf(const std::string& path);

// Now on the clock file times are taken from, in nanoseconds since 1970
// (a test may put another in its place: velk_config_testing.h).
std::int64_t fileClockNs();
using FileClock = long long (*)();
FileClock replaceFileClock(FileClock clock);

// True when any change made after `readStartNs` (the clock before the stamp
// was taken) must give another stamp.
bool settledAt(const FileStamp& stamp, std::int64_t readStartNs);

}  // namespace velk_config_internal

#endif
