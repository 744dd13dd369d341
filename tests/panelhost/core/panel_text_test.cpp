// The panel file format and the XI pattern.
#include <gtest/gtest.h>

#include "panelhost/core/control_pattern.h"
#include "panelhost/core/panel_file.h"

namespace panelhost {
namespace {

// Checks two pieces of text handling without any panel model: controlMatches, through a table of
// pattern and name pairs, and parsePanelFile, through texts given inline. Each PatternRow becomes
// a test of its own, with its reason printed on failure. The parser tests compare the controls,
// their properties in order and the exact problem messages, as a bad line must be reported without
// losing the good ones around it.
struct PatternRow {
    const char* pattern;
    const char* name;
    bool matches;
    const char* reason;
};

// A pattern need only cover the start of the name: "H?k" uses up "Hdk" and the rest is free. In
// "*_Info*D" the first star takes "Hdk" and the second the "I" before "D".
const PatternRow patternRows[] = {
    {"alm_", "alm_a", true, "a plain pattern is a prefix (what the alarm actions ask for)"},
    {"alm_", "alm_", true, "the prefix itself"},
    {"alm_", "xalm_a", false, "anchored at the start"},
    {"alm_", "Alm_a", false, "case counts"},
    {"", "anything", true, "the empty pattern lists everything"},
    {"*", "", true, "a star matches nothing too"},
    {"*_Info", "Hdk_InfoID", true, "a star, then a prefix"},
    {"*_Info*D", "Hdk_InfoID", true, "two stars"},
    {"*_Info*X", "Hdk_InfoID", false, "the last literal must be found"},
    {"H?k", "Hdk_InfoID", true, "a question mark is one character"},
    {"H?k", "Hk", false, "a question mark is not none"},
    {"a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false,
     "many stars against a long name finish quickly"},
};

class ControlPattern : public ::testing::TestWithParam<PatternRow> {};

TEST_P(ControlPattern, Matches) {
    const PatternRow& row = GetParam();
    EXPECT_EQ(controlMatches(row.pattern, row.name), row.matches) << row.reason;
}

// Without this line the rows would never be run, as TEST_P only defines the pattern of the test.
INSTANTIATE_TEST_SUITE_P(Rows, ControlPattern, ::testing::ValuesIn(patternRows));

TEST(PanelFile, ReadsControlsAndPropertiesInOrder) {
    const PanelFileContent content = parsePanelFile(
        "# the status panel\r\n"
        "control HD_Transport\r\n"
        "  text =\r\n"
        "  statesheet = hd_idle \r\n"
        "\n"
        "  # a comment inside a block\n"
        "control logger\n"
        "text = a = b\n");
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(content.problems.empty()) << content.problems.front();
    ASSERT_EQ(content.controls.size(), 2u);
    EXPECT_EQ(content.controls[0].name, "HD_Transport");
    using P = std::vector<std::pair<std::string, std::string>>;
    // The carriage return and the blank after hd_idle are trimmed, and neither the blank line nor
    // the comment ends the block.
    EXPECT_EQ(content.controls[0].properties, (P{{"text", ""}, {"statesheet", "hd_idle"}}));
    // Only the first equals sign splits the line, and indentation is not required.
    EXPECT_EQ(content.controls[1].properties, (P{{"text", "a = b"}}));
}

TEST(PanelFile, NamesEachProblemAndKeepsTheRest) {
    const PanelFileContent content = parsePanelFile(
        "text = before any control\n"
        "control\n"
        "control two words\n"
        "control good\n"
        "  no equals sign\n"
        "  = nameless\n"
        "  text = 1\n"
        "  text = 2\n"
        "control good\n"
        "  colour = red\n");
    ASSERT_EQ(content.controls.size(), 1u);
    using P = std::vector<std::pair<std::string, std::string>>;
    // The repeated text keeps its first place with its last value, 2; colour comes from the second
    // "control good" block, merged into the first.
    EXPECT_EQ(content.controls[0].properties, (P{{"text", "2"}, {"colour", "red"}}));
    const std::vector<std::string> expected = {
        "line 1: a property outside any control",
        "line 2: a control needs one name without blanks",
        "line 3: a control needs one name without blanks",
        "line 5: neither \"control NAME\" nor \"property = value\"",
        "line 6: a property needs a name before \"=\"",
        "line 8: property text of control good listed again (the last value counts)",
        "line 9: control good listed again (merged)",
    };
    EXPECT_EQ(content.problems, expected);
}

// The keyword counts only as a whole word: a bare prefix check would read "controlled = yes" as a
// control line and leave a without properties.
TEST(PanelFile, AControlWordInsideANameIsAProperty) {
    const PanelFileContent content = parsePanelFile("control a\ncontrolled = yes\n");
    ASSERT_EQ(content.controls.size(), 1u);
    ASSERT_EQ(content.controls[0].properties.size(), 1u);
    EXPECT_EQ(content.controls[0].properties[0].first, "controlled");
}

}  // namespace
}  // namespace panelhost
