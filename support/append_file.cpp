#include "support/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)

// Text mode turns "\n" into CR LF; not inherited by child processes.
int openForAppending(const char* path) {
    return ::_open(path, _O_WRONLY | _O_CREAT | _O_APPEND | _O_TEXT | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool isRegular(int descriptor) {
    struct _stat info;
    return ::_fstat(descriptor, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

int writeSome(int descriptor, const char* data, std::size_t size) {
    // One call takes at most an int's worth of bytes.
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return ::_write(descriptor, data, chunk);
}

void closeDescriptor(int descriptor) { ::_close(descriptor); }

#else

// Non-blocking so that a FIFO without a reader fails at once instead of
// waiting (one with a reader is refused by the check that follows). The
// flag stays: it means nothing to the regular file that is kept.
int openForAppending(const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
}

bool isRegular(int descriptor) {
    struct stat info;
    return ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

long writeSome(int descriptor, const char* data, std::size_t size) {
    long written = 0;
    do {
        written = static_cast<long>(::write(descriptor, data, size));
    } while (written < 0 && errno == EINTR);
    return written;
}

void closeDescriptor(int descriptor) { ::close(descriptor); }

#endif

}  // namespace

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& nativePath) {
    close();
    const int descriptor = openForAppending(nativePath.c_str());
    if (descriptor < 0) return false;
    if (!isRegular(descriptor)) {
        closeDescriptor(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

bool AppendFile::write(const char* data, std::size_t size) {
    if (descriptor_ < 0) return false;
    while (size != 0) {
        const auto written = writeSome(descriptor_, data, size);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void AppendFile::close() {
    if (descriptor_ < 0) return;
    closeDescriptor(descriptor_);
    descriptor_ = -1;
}
