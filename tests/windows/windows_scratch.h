// Test helpers for the Windows suites: a temporary folder removed afterwards,
// files in it, and environment variables put back as they were. Made with the
// Windows calls and the C runtime (msvcrt.dll) that the plug-in shares, so
// what a test sets is what the plug-in reads.
#ifndef DECKCUE_TESTS_WINDOWS_SCRATCH_H
#define DECKCUE_TESTS_WINDOWS_SCRATCH_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "platform/windows/winapi.h"

namespace winscratch {

// Removes a file or a folder with everything in it; true when nothing is
// left at the path.
inline bool removeTree(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileA(path.c_str()) != 0;
    }
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..") removeTree(path + "\\" + name);
        } while (FindNextFileA(find, &entry) != 0);
        FindClose(find);
    }
    return RemoveDirectoryA(path.c_str()) != 0;
}

// A new folder under the user's temporary folder, written with backslashes
// ("C:\users\...\Temp\deckcue-test-PID-N"); empty when none could be made.
class Folder {
public:
    Folder() {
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
    }
    ~Folder() {
        if (!path_.empty()) removeTree(path_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    // A path inside the folder; "/" in `relative` is written as "\".
    std::string operator/(std::string relative) const {
        for (char& c : relative) {
            if (c == '/') c = '\\';
        }
        return path_ + "\\" + relative;
    }

    bool makeFolder(const std::string& relative) const {
        return CreateDirectoryA((*this / relative).c_str(), nullptr) != 0;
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
        return GetFileAttributesA((*this / relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    bool isFolder(const std::string& relative) const {
        const DWORD attributes = GetFileAttributesA((*this / relative).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

private:
    std::string path_;
};

// Sets or clears variables for one test and restores every one it touched,
// in the C runtime's environment (which getenv reads) and the process's.
class Environment {
public:
    Environment() = default;
    ~Environment() {
        for (const auto& saved : saved_) put(saved.first, saved.second.first ? saved.second.second : "");
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void set(const std::string& name, const std::string& value) {
        remember(name);
        put(name, value);
    }
    void clear(const std::string& name) {
        remember(name);
        put(name, "");
    }

private:
    // An empty value removes the variable. The C runtime copies the text.
    static void put(const std::string& name, const std::string& value) { _putenv((name + "=" + value).c_str()); }
    void remember(const std::string& name) {
        if (saved_.count(name) != 0) return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = {value != nullptr, value != nullptr ? value : ""};
    }
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace winscratch

#endif
