// Test helpers: a temporary folder removed afterwards, files in it, and
// environment variables put back as they were.
//
// POSIX: a folder under /tmp, paths joined with "/". Windows: a folder under
// the user's temporary folder, paths joined with "\" (a "/" in a relative
// path is written as "\" too), made with the Windows calls, and variables
// set in the C runtime (msvcrt.dll) that the plug-in shares, so that what a
// test sets is what the plug-in and the configuration library read.
//
// Threads: use each object on one thread; Environment changes the process's
// environment, which no other thread may read meanwhile.
#ifndef DECKCUE_TESTS_TESTKIT_SCRATCH_H
#define DECKCUE_TESTS_TESTKIT_SCRATCH_H

#if defined(_WIN32)
#include "platform/windows/winapi.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace scratch {

// The separator of the paths that Folder makes.
#if defined(_WIN32)
inline constexpr char separator = '\\';
#else
inline constexpr char separator = '/';
#endif

// Removes a file or a folder with everything in it; true when nothing is
// left at the path. A link is removed, never followed.
inline bool removeTree(const std::string& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileA(path.c_str()) != 0;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAA entry;
        const HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = entry.cFileName;
                if (name != "." && name != "..") removeTree(path + "\\" + name);
            } while (FindNextFileA(find, &entry) != 0);
            FindClose(find);
        }
    }
    return RemoveDirectoryA(path.c_str()) != 0;
#else
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") removeTree(path + "/" + name);
            }
            ::closedir(dir);
        }
        return ::rmdir(path.c_str()) == 0;
    }
    return ::unlink(path.c_str()) == 0;
#endif
}

class Folder {
public:
    // A new, empty folder; path() is empty when none could be made.
    Folder() {
#if defined(_WIN32)
        char temp[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathA(sizeof temp, temp);
        if (length == 0 || length > MAX_PATH) return;
        static unsigned made = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = std::string(temp) + "deckcue-test-" +
                                          std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
            if (CreateDirectoryA(candidate.c_str(), nullptr) != 0) {
                path_ = candidate;
                return;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) return;
        }
#else
        char pattern[] = "/tmp/deckcue-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
#endif
    }
    ~Folder() {
        if (!path_.empty()) removeTree(path_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    // A path inside the folder, written with the platform's separator.
    std::string operator/(std::string relative) const {
        for (char& c : relative) {
            if (c == '/') c = separator;
        }
        return path_ + separator + relative;
    }

    bool makeFolder(const std::string& relative) const {
#if defined(_WIN32)
        return CreateDirectoryA((*this / relative).c_str(), nullptr) != 0;
#else
        return ::mkdir((*this / relative).c_str(), 0755) == 0;
#endif
    }
    // Written and read as bytes: no line-end conversion either way.
    bool write(const std::string& relative, const std::string& content) const {
        std::ofstream out(*this / relative, std::ios::binary | std::ios::trunc);
        out << content;
        return out.good();
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(*this / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& relative) const {
#if defined(_WIN32)
        return GetFileAttributesA((*this / relative).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
        struct stat info;
        return ::stat((*this / relative).c_str(), &info) == 0;
#endif
    }
    bool isFolder(const std::string& relative) const {
#if defined(_WIN32)
        const DWORD attributes = GetFileAttributesA((*this / relative).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
        struct stat info;
        return ::stat((*this / relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
    }

private:
    std::string path_;
};

// Sets or clears variables for one test and restores every one it touched.
class Environment {
public:
    Environment() = default;
    ~Environment() {
        for (const auto& saved : saved_) {
            if (saved.second.first) {
                put(saved.first, saved.second.second);
            } else {
                remove(saved.first);
            }
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // Windows keeps no variable with an empty value: setting "" there
    // removes the variable, which every reader here takes the same way.
    void set(const std::string& name, const std::string& value) {
        remember(name);
        put(name, value);
    }
    void clear(const std::string& name) {
        remember(name);
        remove(name);
    }

private:
    static void put(const std::string& name, const std::string& value) {
#if defined(_WIN32)
        ::_putenv((name + "=" + value).c_str());  // the C runtime copies the text
#else
        ::setenv(name.c_str(), value.c_str(), 1);
#endif
    }
    static void remove(const std::string& name) {
#if defined(_WIN32)
        ::_putenv((name + "=").c_str());
#else
        ::unsetenv(name.c_str());
#endif
    }
    void remember(const std::string& name) {
        if (saved_.count(name) != 0) return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = {value != nullptr, value != nullptr ? value : ""};
    }
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace scratch

#endif
