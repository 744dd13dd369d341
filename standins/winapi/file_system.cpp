// Windows paths on POSIX, and the two folder calls the log needs.
#include <sys/stat.h>
#include <sys/types.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "winapi.h"

namespace {

// "c:\x\y" -> $VELK_DRIVE_C/x/y, and so is "\x\y" (the root of the current
// drive); anything else keeps its text, backslashes read as slashes.
std::string nativePath(const char* path) {
    if (path == nullptr) return std::string();
    std::string rest(path);
    const bool onCurrentDrive = rest.size() >= 1 && rest[0] == '\\' && (rest.size() == 1 || rest[1] != '\\');
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    const bool hasDrive =
        rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
    if (!hasDrive && !onCurrentDrive) return rest;
    if (hasDrive) rest.erase(0, 2);

    const char* drive = std::getenv("VELK_DRIVE_C");
    std::string folder = (drive != nullptr && drive[0] != '\0') ? drive : "/";
    // One separator between the folder and the rest: a leading "//" has a
    // meaning of its own on POSIX, and "c:x" is relative to the drive root.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::size_t skip = 0;
    while (skip < rest.size() && rest[skip] == '/') ++skip;
    rest.erase(0, skip);
    if (rest.empty()) return folder;
    if (folder.back() != '/') folder += '/';
    return folder + rest;
}

}  // namespace

extern "C" {

DWORD winapi_native_path(LPCSTR path, LPSTR out, DWORD size) {
    const std::string mapped = nativePath(path);
    if (out != nullptr && size != 0) {
        const std::size_t n = mapped.size() < size ? mapped.size() : size - 1;
        std::memcpy(out, mapped.data(), n);
        out[n] = '\0';
    }
    return static_cast<DWORD>(mapped.size());
}

DWORD GetFileAttributesA(LPCSTR path) {
    if (path == nullptr || path[0] == '\0') return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    if (::stat(nativePath(path).c_str(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* /*security: defaults only*/) {
    if (path == nullptr || path[0] == '\0') return FALSE;
    // mkdir makes exactly one level and fails when the parent is missing or
    // anything already exists at the path, as CreateDirectoryA does.
    return ::mkdir(nativePath(path).c_str(), 0777) == 0 ? TRUE : FALSE;
}

}  // extern "C"
