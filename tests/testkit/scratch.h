// Test helpers: a temporary folder removed afterwards, files in it, and
// environment variables put back as they were.
#ifndef DECKCUE_TESTS_TESTKIT_SCRATCH_H
#define DECKCUE_TESTS_TESTKIT_SCRATCH_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace scratch {

// Removes a file or a folder with everything in it; true when nothing is
// left at the path.
inline bool removeTree(const std::string& path) {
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
}

class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/deckcue-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
    }
    ~Folder() {
        if (!path_.empty()) removeTree(path_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    bool makeFolder(const std::string& relative) const { return ::mkdir((*this / relative).c_str(), 0755) == 0; }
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
        struct stat info;
        return ::stat((*this / relative).c_str(), &info) == 0;
    }
    bool isFolder(const std::string& relative) const {
        struct stat info;
        return ::stat((*this / relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
                ::setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            } else {
                ::unsetenv(saved.first.c_str());
            }
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void clear(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        if (saved_.count(name) != 0) return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = {value != nullptr, value != nullptr ? value : ""};
    }
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace scratch

#endif
