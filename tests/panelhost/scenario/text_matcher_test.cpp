// The comparisons of an expectation against one found text, the numeric ones
// above all: a text that is no whole number never compares.
#include "panelhost/scenario/text_matcher.h"

#include <gtest/gtest.h>

namespace panelhost::scenario {
namespace {

// The found text is first read as a whole number. If that fails, the answer is false for every
// kind, even where a default of 0 would have matched: "record" is not at most 100.
TEST(TextMatcher, NumbersCompareAsNumbersAndAnythingElseNeverMatches) {
    using Kind = TextMatcher::Kind;
    struct Case {
        Kind kind;
        // 64 bits wide, because the limit is compared with found values such as 14400000000, which
        // do not fit in 32.
        int64_t number;
        const char* found;
        bool matches;
        const char* why;
    };
    const Case cases[] = {
        {Kind::below, 750, "749", true, "just below"},
        {Kind::below, 750, "750", false, "below is strict"},
        {Kind::below, 750, "1000", false, "as numbers, not as texts (\"1000\" sorts before \"750\")"},
        {Kind::above, 0, "-1", false, "a negative number"},
        {Kind::above, -5, "-4", true, "negative limits"},
        {Kind::atLeast, 750, "750", true, "at least takes the limit"},
        {Kind::atMost, 750, "750", true, "at most takes the limit"},
        {Kind::atMost, 750, "751", false, "past it"},
        {Kind::above, 2147483647, "14400000000", true, "values past 32 bits"},
        {Kind::below, 5, "", false, "an empty slot is no number"},
        {Kind::below, 5, "3s", false, "a unit makes it a text"},
        {Kind::below, 5, "2.5", false, "fractions are not whole numbers"},
        {Kind::atLeast, 0, " 7", false, "blanks are not dropped: the value is compared as published"},
        {Kind::atMost, 100, "record", false, "a word"},
    };
    for (const Case& c : cases) {
        TextMatcher matcher;
        // Only the kind and the number are set; the text member plays no part in a numeric
        // comparison.
        matcher.kind = c.kind;
        matcher.number = c.number;
        EXPECT_TRUE(matcher.numeric()) << c.why;
        EXPECT_EQ(matcher.matches(c.found), c.matches) << c.why;
    }
}

TEST(TextMatcher, DescribesItselfInTheScenarioLanguagesWords) {
    EXPECT_EQ((TextMatcher{TextMatcher::Kind::atLeast, "", 12}).describe(), "at least 12");
    EXPECT_EQ((TextMatcher{TextMatcher::Kind::below, "", -3}).describe(), "below -3");
    // A text is described in quotes with its newline escaped, so the description stays on one
    // line; a numeric limit is shown bare.
    EXPECT_EQ((TextMatcher{TextMatcher::Kind::ends, "a\n", 0}).describe(), "ends \"a\\n\"");
    // The kind decides, not the look of the text: "is" with 5 compares texts.
    EXPECT_FALSE((TextMatcher{TextMatcher::Kind::is, "5", 0}).numeric());
}

}  // namespace
}  // namespace panelhost::scenario
