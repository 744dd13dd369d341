// Reading one key of an initialisation file.
#include <sys/stat.h>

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

bool readFile(const char* windowsPath, std::string* content) {
    const DWORD length = winapi_native_path(windowsPath, nullptr, 0);
    std::string path(length, '\0');
    winapi_native_path(windowsPath, &path[0], length + 1);
    // Only a regular file is an initialisation file; a folder at the path
    // reads as a missing file.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) content->append(chunk, n);
    std::fclose(file);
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
