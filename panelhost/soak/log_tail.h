// The lines appended to a text file since the last look: for following the
// automatics' log while they write it. Only whole lines (up to a line end)
// are handed out, without their line end ("\n" or "\r\n"); a part line
// waits for its end. A file that got shorter was replaced: it is read again
// from its start. A file that is missing gives no lines.
//
// Threads: one at a time; owns nothing but the path and what it read ahead.
#ifndef PANELHOST_SOAK_LOG_TAIL_H
#define PANELHOST_SOAK_LOG_TAIL_H

#include <cstdint>
#include <string>
#include <vector>

namespace panelhost::soak {

class LogTail {
public:
    // Lines already in the file are passed over.
    explicit LogTail(std::string path);

    // The whole lines written since the last call.
    std::vector<std::string> newLines();

    const std::string& path() const { return path_; }

private:
    std::string path_;
    uint64_t offset_ = 0;
    std::string partial_;
};

}  // namespace panelhost::soak

#endif
