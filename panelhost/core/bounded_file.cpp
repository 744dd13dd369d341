#include "panelhost/core/bounded_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace panelhost {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 64 * 1024;

std::string kindText(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "a folder";
        case fs::file_type::fifo: return "a FIFO";
        case fs::file_type::character: return "a character device";
        case fs::file_type::block: return "a block device";
        case fs::file_type::socket: return "a socket";
        default: return "of another kind";
    }
}

std::string systemReason(int error) { return error != 0 ? std::strerror(error) : "reason unknown"; }

FileText failure(FileProblem problem, const std::string& named, std::string reason) {
    FileText result;
    result.problem = problem;
    result.message = named + " " + reason;
    result.reason = std::move(reason);
    return result;
}

FileText unreadable(const std::string& named, const std::string& why) {
    return failure(FileProblem::unreadable, named, "cannot be read: " + why);
}

FileText tooLarge(const std::string& named, std::uintmax_t limit, const char* how = "") {
    return failure(FileProblem::tooLarge, named, "is larger than " + sizeText(limit) + how);
}

// How much to ask for next: a chunk, or up to one byte past the limit,
// which tells a file that grew from one that ends there.
size_t nextRead(size_t held, std::uintmax_t limit) {
    const std::uintmax_t left = limit - held;  // held never passes the limit here
    return left < kChunk ? static_cast<size_t>(left) + 1 : kChunk;
}

#ifndef _WIN32

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads the file to its end, or until it passes `limit`.
FileText readOpened(const std::string& path, std::uintmax_t limit, const std::string& named) {
    // Non-blocking, so that a FIFO put in place after the check cannot hold
    // the host; the check below then refuses it.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return unreadable(named, systemReason(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return unreadable(named, systemReason(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return failure(FileProblem::notRegular, named, "is not a regular file");
    }
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) {
        return tooLarge(named, limit);
    }
    FileText result;
    result.text.reserve(static_cast<size_t>(info.st_size > 0 ? info.st_size : 0));
    char buffer[kChunk];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, nextRead(result.text.size(), limit));
        if (got < 0) {
            if (errno == EINTR) continue;
            return unreadable(named, systemReason(errno));
        }
        if (got == 0) break;
        result.text.append(buffer, static_cast<size_t>(got));
        if (result.text.size() > limit) {
            return tooLarge(named, limit, " (it grew while read)");
        }
    }
    return result;
}

#else

FileText readOpened(const std::string& path, std::uintmax_t limit, const std::string& named) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return unreadable(named, systemReason(errno));
    FileText result;
    char buffer[kChunk];
    for (;;) {
        const size_t got = std::fread(buffer, 1, nextRead(result.text.size(), limit), file);
        result.text.append(buffer, got);
        if (result.text.size() > limit) {
            std::fclose(file);
            return tooLarge(named, limit, " (it grew while read)");
        }
        if (got == 0 || std::feof(file) || std::ferror(file)) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int why = errno;
    std::fclose(file);
    if (failed) return unreadable(named, systemReason(why));
    return result;
}

#endif

}  // namespace

std::string sizeText(std::uintmax_t bytes) {
    if (bytes != 0 && bytes % kMegabyte == 0) return std::to_string(bytes / kMegabyte) + " MB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileText readBoundedFile(const std::string& path, std::uintmax_t limit, const std::string& what) {
    const std::string named = "the " + what + " " + path;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);  // follows symbolic links
    if (status.type() == fs::file_type::not_found) return failure(FileProblem::missing, named, "does not exist");
    if (error) return unreadable(named, error.message());
    if (status.type() != fs::file_type::regular) {
        return failure(FileProblem::notRegular, named, "is not a regular file (" + kindText(status.type()) + ")");
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > limit) return tooLarge(named, limit);
    return readOpened(path, limit, named);
}

}  // namespace panelhost
