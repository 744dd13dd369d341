// Words, quoted texts, comments and numbers of a scenario line.
#include "panelhost/scenario/scenario_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace panelhost::scenario {
namespace {

// One reader is walked from left to right, each consuming call starting where the last one
// stopped, so these expectations depend on their order. The doubled and leading blanks of the line
// show that any run of blanks separates words.
TEST(LineReader, ReadsWordsQuotedTextsAndTheRest) {
    LineReader reader("  expect  panel \"a b\"   ends  Status 0 =>  ");
    EXPECT_EQ(reader.word("x"), "expect");
    EXPECT_TRUE(reader.accept("panel"));
    // Looking does not consume: peek stops at the first blank and keeps the opening quote, while
    // word() on the next line reads the same place as the whole text a b.
    EXPECT_EQ(reader.peek(), "\"a");  // a quoted text never looks like a keyword
    EXPECT_EQ(reader.word("x"), "a b");
    // A keyword that does not match leaves the reader where it was, so "ends" is still there for
    // the next call.
    EXPECT_FALSE(reader.accept("is"));
    EXPECT_TRUE(reader.accept("ends"));
    EXPECT_EQ(reader.rest("x"), "Status 0 =>");  // inner blanks kept, outer ones dropped
    EXPECT_TRUE(reader.atEnd());
}

TEST(LineReader, QuotedTextsCarryEscapesForWhatABareWordCannot) {
    // A raw literal, so the reader gets a backslash and an n as two characters and has to make the
    // newline itself.
    LineReader reader(R"("line\n" "tab\there" "quote\"back\\slash\#" "")");
    EXPECT_EQ(reader.word("x"), "line\n");
    EXPECT_EQ(reader.word("x"), "tab\there");
    EXPECT_EQ(reader.word("x"), "quote\"back\\slash#");
    EXPECT_EQ(reader.word("x"), "");  // the empty text is a word too
    EXPECT_TRUE(reader.atEnd());
}

// Only a fragment of each message is compared, so the words around it may change, but the
// exception type may not: anything other than ScenarioSyntaxError passes the catch and fails the
// test.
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
            // Reached only when word() did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << c.line << ": accepted; " << c.why;
        } catch (const ScenarioSyntaxError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.line << ": " << error.what() << "; " << c.why;
        }
    }
}

TEST(LineReader, RestIsOneQuotedTextOrTheBareRemainder) {
    EXPECT_EQ(LineReader("\"  kept  \"").rest("x"), "  kept  ");
    // The argument decides whether an empty rest is allowed: for the same empty line, null gives
    // back "" and a name makes it a syntax error.
    EXPECT_EQ(LineReader("").rest(nullptr), "");
    EXPECT_THROW(LineReader("").rest("the value"), ScenarioSyntaxError);
    EXPECT_THROW(LineReader("\"a\" b").rest("x"), ScenarioSyntaxError);  // something after the quoted text
    // A bare rest that holds quotes keeps them as they are.
    EXPECT_EQ(LineReader("IW 101 'stop' 3 1").rest("x"), "IW 101 'stop' 3 1");
}

// The cut is made at the hash itself, so the blanks before it stay: "studio 2   # transmit" keeps
// its three blanks.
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
    // C++ has no negative literals, and 2147483648 does not fit an int, so the lowest value is
    // written as a subtraction.
    EXPECT_EQ(wholeNumber("-2147483648"), -2147483647 - 1);
    // 2147483648 is one past the top of the range. The twenty digits overflow 64 bits as well, so
    // reading into a wider type and checking the range afterwards is not enough by itself.
    for (const char* bad : {"", "-", "12a", "1.5", " 1", "2147483648", "99999999999999999999"}) {
        EXPECT_FALSE(wholeNumber(bad).has_value()) << bad;
    }
}

// takeTrailing("within", a duration) cuts the window off the end of a line
// and leaves every other ending to the text it belongs to.
TEST(LineReader, TakesATrailingPairOnlyWhenBothWordsAreBareAndTheSecondIsAccepted) {
    // The caller's test decides whether the second word completes a pair: 5 passes and is taken,
    // budget does not and stays in the text.
    const auto isNumber = [](const std::string& word) { return wholeNumber(word).has_value(); };
    struct Case {
        const char* line;
        const char* taken;  // nullptr: nothing taken
        const char* left;   // what rest() then gives after "is"
        const char* why;
    };
    const Case cases[] = {
        {"is 0 within 5", "5", "0", "the plain case"},
        {"is \"0 within 5\"", nullptr, "0 within 5", "quoted: the words belong to the text"},
        {"is \"a\" within 5", "5", "a", "a quoted text, then the pair"},
        {"is done within budget", nullptr, "done within budget", "not accepted: part of the text"},
        {"is within 5 within 7", "7", "within 5", "only the last two words"},
        {"is within 5", "5", "", "nothing left before the pair"},
        {"is 5", nullptr, "5", "one word is no pair"},
        {"is a within \"5\"", nullptr, "a within \"5\"", "a quoted second word is never taken"},
        {"is a \"within\" 5", nullptr, "a \"within\" 5", "nor a quoted keyword"},
        {"is awithin 5", nullptr, "awithin 5", "the keyword is a whole word"},
        {"is say \"x y\" within 5   ", "5", "say \"x y\"", "quoted words inside a bare text, trailing blanks"},
        {"is x \"open within 5", nullptr, "x \"open within 5", "a quote never closed runs to the end"},
    };
    for (const Case& c : cases) {
        LineReader reader(c.line);
        // The leading keyword has to be consumed first, as a real step would do, so that "is
        // within 5" leaves an empty rest after the pair is taken.
        ASSERT_TRUE(reader.accept("is")) << c.line;
        const std::optional<std::string> taken = reader.takeTrailing("within", isNumber);
        // Both sides turn "nothing" into the same marker, because a std::string must not be built
        // from the null pointer in the table.
        EXPECT_EQ(taken.value_or("(none)"), c.taken != nullptr ? c.taken : "(none)") << c.why;
        EXPECT_EQ(reader.rest(nullptr), c.left) << c.why;
    }
}

TEST(IntegerValue, AcceptsSignedDecimalsThatFitIn64BitsAndNothingElse) {
    EXPECT_EQ(integerValue("0"), 0);
    EXPECT_EQ(integerValue("-750"), -750);
    EXPECT_EQ(integerValue("+12"), 12);
    EXPECT_EQ(integerValue("9223372036854775807"), INT64_MAX);  // past 32 bits: remaining times are not bounded
    // 9223372036854775808 is one past INT64_MAX. Blanks on either side are refused, not trimmed,
    // and a hexadecimal prefix does not count as decimal digits.
    for (const char* bad : {"", "-", "+", "12a", "1.5", " 1", "1 ", "0x10", "9223372036854775808", "record"}) {
        EXPECT_FALSE(integerValue(bad).has_value()) << bad;
    }
}

// The result is wrapped in quotes even when empty, so an empty text can be seen in a message.
// Newline, tab, quote and backslash get the escapes that LineReader reads; a control character
// without a short form becomes \x and two hex digits.
TEST(Visible, ShowsInvisibleCharactersAsEscapes) {
    EXPECT_EQ(visible("05/03/2024 09:00:01.000 Log opened\n"), "\"05/03/2024 09:00:01.000 Log opened\\n\"");
    EXPECT_EQ(visible("a\t\"b\"\\\x01"), "\"a\\t\\\"b\\\"\\\\\\x01\"");
    EXPECT_EQ(visible(""), "\"\"");
}

}  // namespace
}  // namespace panelhost::scenario
