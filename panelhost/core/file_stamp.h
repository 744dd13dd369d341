// What tells the versions of a file the host follows apart without reading
// it, and when that can be trusted. The stamp is the file's identity, size
// and last modification and change times; a rewrite in place of the same
// size is a new stamp as soon as the file system's clock has moved on.
// Within one tick of that clock (a few milliseconds on file systems that
// keep nanoseconds, one or two seconds on those that keep whole seconds) a
// second rewrite leaves the stamp as it was, so a reading made that close to
// the file's last change is not trusted on its stamp alone: the next look
// compares the file's content. The configuration library's stand-in follows
// the same rule (standins/velk_config/file_stamp.h) on its own: it links
// nothing of the host.
//
// Threads: functions of the file system and the clock, safe anywhere.
#ifndef PANELHOST_CORE_FILE_STAMP_H
#define PANELHOST_CORE_FILE_STAMP_H

#include <cstdint>
#include <functional>
#include <string>

namespace panelhost {

struct FileStamp {
    bool present = false;  // a regular file was there
    std::uint64_t device = 0;
    std::uint64_t identity = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // since 1970, on the file system's clock
    std::int64_t changedNs = 0;   // the last change of content or metadata (POSIX ctime)

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the regular file at `path` (links followed); not present
// for anything else or nothing.
FileStamp stampOf(const std::string& path);

// Nanoseconds since 1970 on the clock file times are taken from.
using FileClock = std::function<std::int64_t()>;
std::int64_t systemFileClockNs();

// True when any change made after `readStartNs` (the clock before the stamp
// was taken) must give another stamp.
bool stampSettled(const FileStamp& stamp, std::int64_t readStartNs);

}  // namespace panelhost

#endif
