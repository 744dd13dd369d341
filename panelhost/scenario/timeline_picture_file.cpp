#include "panelhost/scenario/timeline_picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace panelhost::scenario {

namespace {

std::string systemReason(int error) { return std::generic_category().message(error); }

int processId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// A new file only: O_EXCL, so that a file or link already at the name is
// never written through.
int createNew(const std::string& path) {
#ifdef _WIN32
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

bool writeAll(int descriptor, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t left = content.size() - done;
#ifdef _WIN32
        const int chunk = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
        const int wrote = _write(descriptor, content.data() + done, static_cast<unsigned>(chunk));
#else
        const ssize_t wrote = write(descriptor, content.data() + done, left);
#endif
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

int closeFile(int descriptor) {
#ifdef _WIN32
    return _close(descriptor);
#else
    return close(descriptor);
#endif
}

}  // namespace

PictureFile::PictureFile(std::string path) : path_(std::move(path)) {
    std::error_code error;
    if (std::filesystem::is_directory(path_, error)) fail("it is a folder");
    // A name of its own beside FILE: the rename then stays on one file system.
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        temporary_ = path_ + ".part-" + std::to_string(processId()) + "-" + std::to_string(attempt);
        descriptor_ = createNew(temporary_);
        if (descriptor_ < 0 && errno != EEXIST) fail(systemReason(errno));
    }
    if (descriptor_ < 0) fail("no temporary file could be made beside it");
}

PictureFile::~PictureFile() { discard(); }

void PictureFile::commit(const std::string& content) {
    if (descriptor_ < 0) fail("the picture was written already");
    const bool wrote = writeAll(descriptor_, content);
    const int writeError = errno;
    const int closed = closeFile(descriptor_);
    const int closeError = errno;
    descriptor_ = -1;
    if (!wrote || closed != 0) {
        const int error = !wrote ? writeError : closeError;
        discard();
        fail(systemReason(error));
    }
#ifdef _WIN32
    const bool renamed = MoveFileExA(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    const std::string reason = renamed ? "" : std::system_category().message(static_cast<int>(GetLastError()));
#else
    const bool renamed = std::rename(temporary_.c_str(), path_.c_str()) == 0;
    const std::string reason = renamed ? "" : systemReason(errno);
#endif
    if (!renamed) {
        discard();
        fail(reason);
    }
    temporary_.clear();
}

void PictureFile::fail(const std::string& reason) const {
    throw PictureFileError("cannot write the timeline " + path_ + ": " + reason);
}

void PictureFile::discard() {
    if (descriptor_ >= 0) {
        closeFile(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace panelhost::scenario
