// Reading one key of an initialisation file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "winapi.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text, std::size_t from, std::size_t to) {
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    return text.substr(from, to - from);
}

bool sameIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Far above any initialisation file, and small enough to read whole.
constexpr std::size_t profileSizeLimit = 1024 * 1024;

void sayNotRead(const char* windowsPath, const std::string& path, const char* why) {
    char text[1024];
    std::snprintf(text, sizeof text, "GetPrivateProfileStringA: %s (%s) not read: %s\n", windowsPath, path.c_str(), why);
    OutputDebugStringA(text);
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// Only a regular file of at most profileSizeLimit bytes is an initialisation
// file. Anything else at the path (a folder, a FIFO, a device: looked at
// before the open, so none is opened) reads as a missing file, and so does a
// larger one; the debugger output says which. A missing file says nothing.
bool readFile(const char* windowsPath, std::string* content) {
    const DWORD length = winapi_native_path(windowsPath, nullptr, 0);
    std::string path(length, '\0');
    winapi_native_path(windowsPath, &path[0], length + 1);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        sayNotRead(windowsPath, path, "not a regular file");
        return false;
    }
    // Non-blocking in case a FIFO took the file's place after the look: its
    // open then returns at once, and the check on what was opened refuses it.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return false;
    if (::fstat(file.get(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        sayNotRead(windowsPath, path, "not a regular file");
        return false;
    }
    if (info.st_size > static_cast<off_t>(profileSizeLimit)) {
        sayNotRead(windowsPath, path, "larger than 1 MiB");
        return false;
    }
    content->resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < content->size()) {
        const ssize_t n = ::read(file.get(), &(*content)[got], content->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    content->resize(got);
    return true;
}

// The first `c` in [from, to), or `to`. Searching only the line keeps a
// large file without the character from being scanned once per line.
std::size_t findIn(const std::string& text, char c, std::size_t from, std::size_t to) {
    const void* at = std::memchr(text.data() + from, c, to - from);
    return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : to;
}

// The value of `key` in the first section named `section`. Keys before the
// first section header belong to no section; a later section of the same
// name is not searched.
bool findValue(const std::string& content, const char* section, const char* key, std::string* value) {
    bool inSection = false;
    std::size_t start = 0;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;  // a UTF-8 byte-order mark
    while (start < content.size()) {
        std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) end = content.size();
        std::size_t first = start;
        while (first < end && isBlank(content[first])) ++first;
        start = end + 1;
        if (first == end || content[first] == ';' || content[first] == '#') continue;

        if (content[first] == '[') {
            if (inSection) return false;
            const std::size_t close = findIn(content, ']', first + 1, end);
            inSection = sameIgnoringCase(trimmed(content, first + 1, close), section);
            continue;
        }
        if (!inSection) continue;
        const std::size_t equals = findIn(content, '=', first, end);
        if (equals == end) continue;
        if (!sameIgnoringCase(trimmed(content, first, equals), key)) continue;
        std::string found = trimmed(content, equals + 1, end);
        // A value in double or single quotes is read without them.
        if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') && found.back() == found.front()) {
            found = found.substr(1, found.size() - 2);
        }
        *value = found;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;

    std::string value = defaultValue != nullptr ? defaultValue : "";
    std::string content;
    if (section != nullptr && key != nullptr && fileName != nullptr && readFile(fileName, &content)) {
        findValue(content, section, key, &value);
    }

    const std::size_t n = value.size() < size ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

}  // extern "C"
