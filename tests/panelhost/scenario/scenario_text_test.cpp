// Words, quoted texts, comments and numbers of a scenario line.
#include "panelhost/scenario/scenario_text.h"

#include <gtest/gtest.h>

namespace panelhost::scenario {
namespace {

TEST(LineReader, ReadsWordsQuotedTextsAndTheRest) {
    LineReader reader("  expect  panel \"a b\"   ends  Status 0 =>  ");
    EXPECT_EQ(reader.word("x"), "expect");
    EXPECT_TRUE(reader.accept("panel"));
    EXPECT_EQ(reader.peek(), "\"a");  // a quoted text never looks like a keyword
    EXPECT_EQ(reader.word("x"), "a b");
    EXPECT_FALSE(reader.accept("is"));
    EXPECT_TRUE(reader.accept("ends"));
    EXPECT_EQ(reader.rest("x"), "Status 0 =>");  // inner blanks kept, outer ones dropped
    EXPECT_TRUE(reader.atEnd());
}

TEST(LineReader, QuotedTextsCarryEscapesForWhatABareWordCannot) {
    LineReader reader(R"("line\n" "tab\there" "quote\"back\\slash\#" "")");
    EXPECT_EQ(reader.word("x"), "line\n");
    EXPECT_EQ(reader.word("x"), "tab\there");
    EXPECT_EQ(reader.word("x"), "quote\"back\\slash#");
    EXPECT_EQ(reader.word("x"), "");  // the empty text is a word too
    EXPECT_TRUE(reader.atEnd());
}

TEST(LineReader, RefusesWhatItCannotRead) {
    struct Case {
        const char* line;
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"\"open", "not closed", "a quote that never closes"},
        {"\"a\"b", "followed by a blank", "a quoted text glued to a word would hide a blank"},
        {"\"bad \\q\"", "unknown escape \\q", "an escape that means nothing is a typing error"},
        {"\"ends in backslash\\\"", "not closed", "the last quote is escaped"},
    };
    for (const Case& c : cases) {
        LineReader reader(c.line);
        try {
            reader.word("x");
            ADD_FAILURE() << c.line << ": accepted; " << c.why;
        } catch (const ScenarioSyntaxError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.line << ": " << error.what() << "; " << c.why;
        }
    }
}

TEST(LineReader, RestIsOneQuotedTextOrTheBareRemainder) {
    EXPECT_EQ(LineReader("\"  kept  \"").rest("x"), "  kept  ");
    EXPECT_EQ(LineReader("").rest(nullptr), "");
    EXPECT_THROW(LineReader("").rest("the value"), ScenarioSyntaxError);
    EXPECT_THROW(LineReader("\"a\" b").rest("x"), ScenarioSyntaxError);  // something after the quoted text
    // A bare rest that holds quotes keeps them as they are.
    EXPECT_EQ(LineReader("IW 101 'stop' 3 1").rest("x"), "IW 101 'stop' 3 1");
}

TEST(Comments, StartAtAHashThatBeginsAWordOutsideQuotes) {
    struct Case {
        const char* line;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {"# all comment", "", "a comment line"},
        {"studio 2   # transmit", "studio 2   ", "a trailing comment after a blank"},
        {"say take#1", "say take#1", "a hash inside a word is text"},
        {"say \"not # a comment\" # but this", "say \"not # a comment\" ", "a hash inside quotes is text"},
        {"say \"escaped \\\" # still inside\"", "say \"escaped \\\" # still inside\"", "an escaped quote does not close"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutComment(c.line), c.expected) << c.why;
    EXPECT_THROW(withoutComment("say \"open # never closed"), ScenarioSyntaxError);
}

TEST(WholeNumber, AcceptsSignedDecimalsThatFitIn32Bits) {
    EXPECT_EQ(wholeNumber("0"), 0);
    EXPECT_EQ(wholeNumber("-7"), -7);
    EXPECT_EQ(wholeNumber("+12"), 12);
    EXPECT_EQ(wholeNumber("2147483647"), 2147483647);
    EXPECT_EQ(wholeNumber("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", "-", "12a", "1.5", " 1", "2147483648", "99999999999999999999"}) {
        EXPECT_FALSE(wholeNumber(bad).has_value()) << bad;
    }
}

TEST(Visible, ShowsInvisibleCharactersAsEscapes) {
    EXPECT_EQ(visible("05/03/2024 09:00:01.000 Log opened\n"), "\"05/03/2024 09:00:01.000 Log opened\\n\"");
    EXPECT_EQ(visible("a\t\"b\"\\\x01"), "\"a\\t\\\"b\\\"\\\\\\x01\"");
    EXPECT_EQ(visible(""), "\"\"");
}

}  // namespace
}  // namespace panelhost::scenario
