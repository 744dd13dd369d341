// The line framer, row by row: how reads of any shape become lines.
#include "panelhost/hyperdeck/line_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelhost {
namespace deckwire {
namespace {

const std::string overlong = "<overlong>";

struct Row {
    const char* reason;
    std::size_t limit;
    std::vector<std::string> reads;
    std::vector<std::string> lines;  // `overlong` where one is reported
    bool midLine;                    // part of a line left over
};

std::vector<std::string> frame(LineFramer& framer, const std::vector<std::string>& reads) {
    std::vector<LineFramer::Line> lines;
    for (const std::string& read : reads) framer.feed(read, lines);
    std::vector<std::string> texts;
    for (const LineFramer::Line& line : lines) texts.push_back(line.overlong ? overlong : line.text);
    return texts;
}

const Row rows[] = {
    {"a line split across three reads", 64, {"tran", "sport in", "fo\r\n"}, {"transport info"}, false},
    {"several lines in one read", 64, {"ping\r\nstop\r\nquit\r\n"}, {"ping", "stop", "quit"}, false},
    {"LF alone ends a line as well as CR LF", 64, {"ping\nstop\r\n"}, {"ping", "stop"}, false},
    {"a CR LF split between reads is still one line end", 64, {"ping\r", "\n"}, {"ping"}, false},
    {"a CR that is not before the LF is a character", 64, {"a\rb\r\n\r"}, {"a\rb"}, true},
    {"only one CR goes with the LF", 64, {"a\r\r\n"}, {"a\r"}, false},
    {"a blank line is a line (it ends a block)", 64, {"\r\n\n"}, {"", ""}, false},
    {"bytes after the last line end wait for the next read", 64, {"ping\r\nsto"}, {"ping"}, true},
    {"nothing at all", 64, {"", ""}, {}, false},
    {"NUL and high bytes pass through untouched", 64, {std::string("a\0b\xff", 4) + "\n"},
     {std::string("a\0b\xff", 4)}, false},
    {"a line at the limit passes, its CR not counted", 8, {"12345678\r\n"}, {"12345678"}, false},
    {"a line at the limit passes with LF alone", 8, {"12345678\n"}, {"12345678"}, false},
    {"one character past the limit is overlong, found at its line end", 8, {"123456789\n", "ok\n"},
     {overlong, "ok"}, false},
    {"an overlong line is reported once, at once, and its rest up to the LF dropped", 8,
     {"1234567890", "1234567890", "12345\r\nping\r\n"}, {overlong, "ping"}, false},
    {"an overlong line still open: reported, and the framer is mid-line", 8, {"1234567890123"}, {overlong},
     true},
    {"lines before and after an overlong one in the same read are kept, in order", 8,
     {"a\n1234567890\nb\n"}, {"a", overlong, "b"}, false},
    {"a stream of garbage without any line end stays bounded and is one error", 8,
     {std::string(10000, 'x'), std::string(10000, '\xfe'), "\nping\n"}, {overlong, "ping"}, false},
};

TEST(DeckLineFramer, CutsReadsIntoLines) {
    for (const Row& row : rows) {
        LineFramer framer(row.limit);
        EXPECT_EQ(frame(framer, row.reads), row.lines) << row.reason;
        EXPECT_EQ(framer.midLine(), row.midLine) << row.reason;
    }
}

TEST(DeckLineFramer, ByteByByteGivesTheSameLines) {
    for (const Row& row : rows) {
        std::vector<std::string> bytes;
        for (const std::string& read : row.reads) {
            for (char c : read) bytes.push_back(std::string(1, c));
        }
        LineFramer framer(row.limit);
        EXPECT_EQ(frame(framer, bytes), row.lines) << row.reason;
    }
}

TEST(DeckLineFramer, ResetDropsThePartialLine) {
    LineFramer framer(8);
    EXPECT_EQ(frame(framer, {"half a line"}), std::vector<std::string>{overlong});
    framer.reset();
    EXPECT_FALSE(framer.midLine());
    EXPECT_EQ(frame(framer, {"ping\r\n"}), std::vector<std::string>{"ping"}) << "no skipping after a reset";
}

}  // namespace
}  // namespace deckwire
}  // namespace panelhost
