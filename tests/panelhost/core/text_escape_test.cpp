// Each output format's escaping, one table: the same hard texts through
// every format, so that what one format does with a byte can be read
// against what the others do.
#include "panelhost/core/text_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace panelhost {
namespace {

using namespace std::string_literals;

// Rows are filled by position and every column but the last is a string, so two swapped columns
// still compile. The scenario, shown, message and json columns include the surrounding quotes; xml
// and terminal have none.
struct Row {
    std::string text;
    std::string scenario;  // escape::scenarioQuoted
    std::string shown;     // escape::shown
    std::string message;   // escape::message, at most 200 bytes
    std::string json;      // escape::json
    std::string xml;       // escape::xml
    std::string terminal;  // escape::terminal
    const char* why;
};

// The s suffix on the zero-byte row keeps the text after the zero, where a plain literal would end
// at "x"; its scenario column needs the suffix too, as that format passes the zero through raw. In
// the cut-sequence row, json and xml replace each bad byte separately, so \xED\xA0\x80 becomes
// three U+FFFD, while the well-formed U+FFFE becomes a single one in xml.
const Row rows[] = {
    {"", "\"\"", "\"\"", "\"\"", "\"\"", "", "", "empty"},
    {"plain text", "\"plain text\"", "\"plain text\"", "\"plain text\"", "\"plain text\"", "plain text", "plain text",
     "plain"},
    {"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\"", "\"a\"b\\\\c\"", "\"a\\\"b\\\\c\"", "a&quot;b\\c", "a\"b\\c",
     "a quote and a backslash"},
    {"1\n2\t3\r", "\"1\\n2\\t3\\r\"", "\"1\\n2\\t3\\r\"", "\"1\\n2\\t3\\r\"", "\"1\\n2\\t3\\r\"", "1&#10;2&#9;3&#13;",
     "1\\x0a2\\x093\\x0d", "line end, tab, carriage return"},
    {"x\0y"s, "\"x\0y\""s, "\"x\\x00y\"", "\"x\\x00y\"", "\"x\\u0000y\"", "x\xEF\xBF\xBDy", "x\\x00y",
     "a zero byte"},
    {"\x1b[1m\x7f", "\"\x1b[1m\x7f\"", "\"\\x1b[1m\\x7f\"", "\"\\x1B[1m\\x7F\"", "\"\\u001b[1m\\u007f\"",
     "\xEF\xBF\xBD[1m\x7f", "\\x1b[1m\\x7f", "a terminal escape and DEL"},
    {"<a href='x'>&</a>", "\"<a href='x'>&</a>\"", "\"<a href='x'>&</a>\"", "\"<a href='x'>&</a>\"",
     "\"<a href='x'>&</a>\"", "&lt;a href=&apos;x&apos;&gt;&amp;&lt;/a&gt;", "<a href='x'>&</a>", "markup"},
    {"caf\xC3\xA9", "\"caf\xC3\xA9\"", "\"caf\xC3\xA9\"", "\"caf\\xC3\\xA9\"", "\"caf\xC3\xA9\"", "caf\xC3\xA9",
     "caf\xC3\xA9", "UTF-8 kept where it can be, bytes in a message"},
    {"\xC3(\xED\xA0\x80", "\"\xC3(\xED\xA0\x80\"", "\"\xC3(\xED\xA0\x80\"", "\"\\xC3(\\xED\\xA0\\x80\"",
     "\"\\ufffd(\\ufffd\\ufffd\\ufffd\"", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xC3(\xED\xA0\x80", "a cut sequence and a surrogate"},
    {"\xEF\xBF\xBE", "\"\xEF\xBF\xBE\"", "\"\xEF\xBF\xBE\"", "\"\\xEF\\xBF\\xBE\"", "\"\xEF\xBF\xBE\"",
     "\xEF\xBF\xBD", "\xEF\xBF\xBE", "U+FFFE, which XML cannot carry"},
};

TEST(TextEscape, EveryFormatWritesWhatItCanCarryAndEscapesTheRest) {
    // EXPECT rather than ASSERT lets one format's mismatch leave the other formats and rows still
    // checked.
    for (const Row& row : rows) {
        EXPECT_EQ(escape::scenarioQuoted(row.text), row.scenario) << row.why;
        EXPECT_EQ(escape::shown(row.text), row.shown) << row.why;
        // Every text in the table is far shorter than 200 bytes, so no row is cut here.
        EXPECT_EQ(escape::message(row.text, 200), row.message) << row.why;
        EXPECT_EQ(escape::json(row.text), row.json) << row.why;
        EXPECT_EQ(escape::xml(row.text), row.xml) << row.why;
        EXPECT_EQ(escape::terminal(row.text), row.terminal) << row.why;
    }
}

TEST(TextEscape, AMessageIsCutAfterItsLengthAndSaysSo) {
    EXPECT_EQ(escape::message("abcdef", 3), "\"abc\"...");
    // A text exactly as long as the limit is whole, so no dots follow.
    EXPECT_EQ(escape::message("abc", 3), "\"abc\"");
    // The one byte kept is written as two characters, so the output can exceed the limit; counting
    // after escaping would leave a lone backslash.
    EXPECT_EQ(escape::message("\n\n", 1), "\"\\n\"...") << "cut in bytes, before escaping";
}

}  // namespace
}  // namespace panelhost
