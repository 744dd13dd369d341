// Cuts the deck protocol's byte stream into lines, whatever the reads look
// like: a line split across reads, several lines in one read, LF or CR LF.
// A line may not grow past a limit: the buffer never holds more than that,
// so a peer that never sends a line end cannot make us grow without bound.
//
// Plain C++17, no system calls: the panel host's driver (Windows too) and the
// emulator share it. Not thread-safe; one framer per connection.
#ifndef PANELHOST_HYPERDECK_LINE_FRAMER_H
#define PANELHOST_HYPERDECK_LINE_FRAMER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost {
namespace deckwire {

// A line longer than this (its end not counted) is an error; the protocol's
// longest lines (clip lists, configuration values) are far shorter.
constexpr std::size_t defaultMaxLineLength = 4096;

class LineFramer {
public:
    struct Line {
        std::string text;      // without its line end
        bool overlong = false;  // it overran the limit: text is empty, the line is dropped
    };

    explicit LineFramer(std::size_t maxLineLength = defaultMaxLineLength);

    // Appends each line completed by `bytes` to `lines`, in order, without its
    // line end (LF, or CR LF: one CR before the LF is dropped; a CR elsewhere
    // is kept as a character). Bytes after the last line end wait for the
    // next feed. A line that overruns the limit is reported once, as an
    // overlong entry, the moment it does; the rest of it, up to and including
    // its line end, is dropped, and the lines after it count again.
    void feed(std::string_view bytes, std::vector<Line>& lines);

    // True while part of a line is buffered (or an overlong line is being
    // skipped): what a connection closing now would cut off.
    bool midLine() const { return !partial_.empty() || skipping_; }
    // Forgets the partial line, as for a new connection.
    void reset();

    std::size_t maxLineLength() const { return maxLineLength_; }

private:
    std::size_t maxLineLength_;
    std::string partial_;
    bool skipping_ = false;  // dropping the rest of an overlong line
};

}  // namespace deckwire
}  // namespace panelhost

#endif
