#include "panelhost/soak/log_tail.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace panelhost::soak {

LogTail::LogTail(std::string path) : path_(std::move(path)) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    offset_ = error ? 0 : static_cast<uint64_t>(size);
}

std::vector<std::string> LogTail::newLines() {
    std::vector<std::string> lines;
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    if (error) return lines;
    if (size < offset_) {  // replaced or cut: what is there now is new
        offset_ = 0;
        partial_.clear();
    }
    if (size == offset_) return lines;
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) return lines;
    // A log of a day is a few megabytes; it is read in pieces as it grows.
    if (std::fseek(file, static_cast<long>(offset_), SEEK_SET) == 0) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            partial_.append(buffer, got);
            offset_ += got;
        }
    }
    std::fclose(file);
    size_t start = 0;
    for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
        size_t stop = end;
        if (stop > start && partial_[stop - 1] == '\r') --stop;
        lines.emplace_back(partial_, start, stop - start);
    }
    partial_.erase(0, start);
    return lines;
}

}  // namespace panelhost::soak
