#include "panelhost/core/file_stamp.h"

#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace panelhost {

namespace {

constexpr std::int64_t kSecondNs = 1000000000;

#if defined(_WIN32)
// FILETIME: 100 ns since 1601.
std::int64_t nsSince1970(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    return (static_cast<std::int64_t>(ticks) - 116444736000000000LL) * 100;
}
#endif

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    return present == other.present && device == other.device && identity == other.identity &&
           size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

#if defined(_WIN32)

FileStamp stampOf(const std::string& path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return stamp;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return stamp;
    stamp.present = true;
    stamp.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    // No change time: the creation time tells a file put in place of another.
    stamp.identity = static_cast<std::uint64_t>(nsSince1970(data.ftCreationTime));
    stamp.modifiedNs = nsSince1970(data.ftLastWriteTime);
    stamp.changedNs = stamp.modifiedNs;
    return stamp;
}

std::int64_t systemFileClockNs() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return nsSince1970(now);
}

#else

FileStamp stampOf(const std::string& path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return stamp;
    stamp.present = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.identity = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    stamp.modifiedNs = std::int64_t{info.st_mtim.tv_sec} * kSecondNs + info.st_mtim.tv_nsec;
    stamp.changedNs = std::int64_t{info.st_ctim.tv_sec} * kSecondNs + info.st_ctim.tv_nsec;
    return stamp;
}

std::int64_t systemFileClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

#endif

bool stampSettled(const FileStamp& stamp, std::int64_t readStartNs) {
    // A time on a whole second most likely comes from a file system that
    // keeps seconds (two of them on FAT); else the clock's tick is what
    // blurs, well under 100 ms everywhere.
    const std::int64_t last = stamp.changedNs > stamp.modifiedNs ? stamp.changedNs : stamp.modifiedNs;
    const std::int64_t blur = last % kSecondNs == 0 ? 3 * kSecondNs : kSecondNs / 10;
    return readStartNs - last > blur;
}

}  // namespace panelhost
