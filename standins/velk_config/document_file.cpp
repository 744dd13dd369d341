/*
 * Reads a file in one straight pass: look at the path, open it, look again at what was opened, set
 * aside a buffer of the size found, then read until the buffer is full or the file ends. Each step
 * that fails returns its own outcome at once, and the open descriptor is closed by its holder on
 * whichever way out is taken. The platform differences are kept to a few small functions with the
 * same names in both branches, so the checks and the reading loop are written once.
 */
#include "document_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velk_config_internal {
namespace {

#if defined(_WIN32)

using FileInfo = struct _stat64;
bool statPath(const std::string& path, FileInfo* info) { return ::_stat64(path.c_str(), info) == 0; }
bool statOpen(int descriptor, FileInfo* info) { return ::_fstat64(descriptor, info) == 0; }
bool isRegular(const FileInfo& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }
// Without _O_BINARY the C runtime would turn CR LF into LF and take a Ctrl-Z as the end of the
// file.
int openForReading(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
long readSome(int descriptor, char* into, std::size_t size) {
    // _read returns an int, so one call is held to 1 GiB; the caller's loop asks for the rest.
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return ::_read(descriptor, into, chunk);
}
void closeDescriptor(int descriptor) { ::_close(descriptor); }

#else

using FileInfo = struct stat;
bool statPath(const std::string& path, FileInfo* info) { return ::stat(path.c_str(), info) == 0; }
bool statOpen(int descriptor, FileInfo* info) { return ::fstat(descriptor, info) == 0; }
bool isRegular(const FileInfo& info) { return S_ISREG(info.st_mode); }
// Non-blocking in case something else was put at the path after the look:
// the open of a FIFO then returns at once, and the check on it refuses it.
int openForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}
long readSome(int descriptor, char* into, std::size_t size) {
    long n = 0;
    // A signal that arrives before any byte is read is no failure of the file, so the read is
    // tried again.
    do {
        n = static_cast<long>(::read(descriptor, into, size));
    } while (n < 0 && errno == EINTR);
    return n;
}
void closeDescriptor(int descriptor) { ::close(descriptor); }

#endif

// ENOTDIR means that a folder in the path is itself a file, so the document cannot exist there
// either.
bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

DocumentFile failed(DocumentFile::Outcome outcome, int error = 0) {
    DocumentFile file;
    file.outcome = outcome;
    file.error = error;
    return file;
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) closeDescriptor(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace

DocumentFile readDocumentFile(const std::string& path, std::size_t limit) {
    FileInfo info{};
    if (!statPath(path, &info)) {
        const int error = errno;
        return failed(isMissing(error) ? DocumentFile::Outcome::missing : DocumentFile::Outcome::unreadable, error);
    }
    if (!isRegular(info)) return failed(DocumentFile::Outcome::notRegular);

    const Descriptor descriptor(openForReading(path));
    if (descriptor.get() < 0) {
        // The file can vanish between the look and the open, so missing is still a possible
        // outcome here.
        const int error = errno;
        return failed(isMissing(error) ? DocumentFile::Outcome::missing : DocumentFile::Outcome::unreadable, error);
    }
    if (!statOpen(descriptor.get(), &info)) return failed(DocumentFile::Outcome::unreadable, errno);
    if (!isRegular(info)) return failed(DocumentFile::Outcome::notRegular);

    DocumentFile file;
    file.fileSize = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (file.fileSize > limit) {
        file.outcome = DocumentFile::Outcome::tooLarge;
        return file;
    }
    // The size is what the file had when opened; a file that grows while it
    // is read is read up to that size.
    const std::size_t size = static_cast<std::size_t>(file.fileSize);
    // An empty file still gets one byte, so that a null pointer means only that the memory ran
    // out.
    file.bytes.reset(new (std::nothrow) char[size != 0 ? size : 1]);
    if (!file.bytes) {
        file.outcome = DocumentFile::Outcome::outOfMemory;
        return file;
    }
    while (file.length < size) {
        // A read may give less than asked: of 10 bytes, a first read of 4 leaves 6 to be put at
        // offset 4.
        const long n = readSome(descriptor.get(), file.bytes.get() + file.length, size - file.length);
        if (n < 0) {
            file.outcome = DocumentFile::Outcome::unreadable;
            // Taken before the buffer is freed, since freeing may change errno.
            file.error = errno;
            file.bytes.reset();
            file.length = 0;
            return file;
        }
        // The file became shorter after its size was taken; what was read counts as the whole.
        if (n == 0) break;
        file.length += static_cast<std::size_t>(n);
    }
    file.outcome = DocumentFile::Outcome::read;
    return file;
}

}  // namespace velk_config_internal
