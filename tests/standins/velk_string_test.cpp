/*
 * Fixes the behaviour of velk_string and velk_stringlist at their edges: reading and formatting
 * integers, splitting, filling placeholders, searching, editing, joining and streaming. Most tests
 * run a table of cases through one operation and report a failed row by its reason, carrying on
 * with the remaining rows. Some operations give a new string, such as arg, lower and left, which
 * is what lets arg calls be chained; others, such as replace, += and split, write into existing
 * strings. For the latter, and for joins that reuse a temporary, the tests also pass the same
 * string in two roles at once.
 */
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velk_string.h"

namespace {

struct ToIntCase {
    const char* text;
    int expected;
    const char* why;
};

// The order is fixed: spaces and tabs, then at most one sign, then digits up to the first other
// character. Text without digits in that place gives 0, so the result alone does not tell "abc"
// from "0".
TEST(VelkStringToInt, ReadsSignedDecimalAndStopsAtTheFirstOtherCharacter) {
    const ToIntCase cases[] = {
        {"0", 0, "zero"},
        {"42", 42, "plain number"},
        {"+7", 7, "explicit plus"},
        {"-13", -13, "negative"},
        {"  \t 25", 25, "leading spaces and tabs are skipped"},
        {" -8", -8, "blank before the sign"},
        {"007", 7, "leading zeros"},
        {"12abc", 12, "stops at the first letter"},
        {"3 4", 3, "stops at an inner blank"},
        {"1.9", 1, "no fractions"},
        {"", 0, "empty text"},
        {"abc", 0, "no digits at all"},
        {"-", 0, "sign without digits"},
        {"+-3", 0, "second sign is not a digit"},
        {"- 3", 0, "blank between sign and digits"},
        {"\n5", 0, "a newline is not a blank"},
        {"0x1f", 0, "no hexadecimal prefix"},
        {"2147483647", INT_MAX, "largest value"},
        {"-2147483648", INT_MIN, "smallest value"},
        {"2147483648", INT_MAX, "one past the top clamps"},
        {"-2147483649", INT_MIN, "one past the bottom clamps"},
        {"99999999999999999999999", INT_MAX, "far too large still clamps"},
        {"-99999999999999999999999", INT_MIN, "far too small still clamps"},
        {"00000000000000000000042", 42, "many leading zeros are not an overflow"},
    };
    // The limits depend on the sign: 2147483648 is clamped to INT_MAX, while -2147483648 is still
    // exact because the negative range is one longer.
    for (const ToIntCase& c : cases) {
        EXPECT_EQ(velk_string(c.text).toInt(), c.expected) << '"' << c.text << "\": " << c.why;
    }
}

// The position is the index of the delimiter, or -1 when there is none. Only it separates "value="
// (5) from "novalue" (-1), as both leave the second part empty.
struct SplitCase {
    const char* text;
    const char* before;
    const char* after;
    int position;
    const char* why;
};

TEST(VelkStringSplit, SplitsAtTheFirstDelimiter) {
    const SplitCase cases[] = {
        {"value=3", "value", "3", 5, "ordinary reply"},
        {"a=b=c", "a", "b=c", 1, "later delimiters stay after"},
        {"=3", "", "3", 0, "nothing before"},
        {"value=", "value", "", 5, "nothing after"},
        {"novalue", "novalue", "", -1, "no delimiter: all before, nothing after"},
        {"", "", "", -1, "empty text"},
    };
    for (const SplitCase& c : cases) {
        // Filled beforehand and made anew for each row, so an output that split leaves untouched
        // shows up as "stale". Both outputs must be written even when there is no delimiter.
        velk_string before("stale"), after("stale");
        EXPECT_EQ(velk_string(c.text).split('=', before, after), c.position) << c.why;
        EXPECT_EQ(before, c.before) << c.why;
        EXPECT_EQ(after, c.after) << c.why;
    }
}

TEST(VelkStringSplit, MayWriteIntoTheStringItSplits) {
    velk_string text("name=value");
    velk_string rest;
    // The source is also the first output. If "name" were stored before the rest was taken, the
    // text after index 4 would already be gone.
    text.split('=', text, rest);
    EXPECT_EQ(text, "name");
    EXPECT_EQ(rest, "value");

    velk_string other("left=right");
    velk_string head;
    // The opposite overlap: storing "right" first would make the head its first four characters,
    // "righ". Together the two cases rule out writing straight into the outputs in either order.
    other.split('=', head, other);
    EXPECT_EQ(head, "left");
    EXPECT_EQ(other, "right");
}

// The width is the least total length, with the sign counted in it. A zero fill character switches
// padding off whatever the width.
struct NumberCase {
    int value;
    char fill;
    int width;
    int base;
    const char* expected;
    const char* why;
};

// The sign is written first, then the fill, then the digits: -255 in base 16 with width 5 is "-",
// two zeros and "ff". Bases outside 2 to 36 fall back to 10. INT_MIN needs care because its
// magnitude does not fit in an int, so negating it as an int would overflow.
TEST(VelkStringFromInteger, FormatsWithFillWidthAndBase) {
    const NumberCase cases[] = {
        {0, '\0', 0, 10, "0", "zero"},
        {1234, '\0', 0, 10, "1234", "plain decimal"},
        {-1234, '\0', 0, 10, "-1234", "plain negative"},
        {5, '0', 2, 10, "05", "two digits, zero padded"},
        {12, '0', 2, 10, "12", "already wide enough"},
        {123, '0', 2, 10, "123", "wider than the width is never cut"},
        {-5, '0', 3, 10, "-05", "the sign comes first and counts in the width"},
        {-5, '0', 2, 10, "-5", "sign and digit fill the width"},
        {-5, ' ', 4, 10, "-  5", "any fill goes after the sign"},
        {7, ' ', 3, 10, "  7", "blank fill"},
        {7, '\0', 5, 10, "7", "no fill character means no padding"},
        {7, '0', 0, 10, "7", "width 0 means no padding"},
        {7, '0', -4, 10, "7", "negative width means no padding"},
        {255, '\0', 0, 16, "ff", "hexadecimal in lower case"},
        {-255, '0', 5, 16, "-00ff", "negative hexadecimal"},
        {5, '0', 8, 2, "00000101", "binary"},
        {35, '\0', 0, 36, "z", "highest base"},
        {255, '\0', 0, 1, "255", "base 1 reads as 10"},
        {255, '\0', 0, 37, "255", "base 37 reads as 10"},
        {255, '\0', 0, 0, "255", "base 0 reads as 10"},
        {INT_MAX, '\0', 0, 10, "2147483647", "largest value"},
        {INT_MIN, '\0', 0, 10, "-2147483648", "smallest value has no positive twin"},
        {INT_MIN, '\0', 0, 16, "-80000000", "smallest value in hexadecimal"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(velk_string(c.value, c.fill, c.width, c.base), c.expected) << c.why;
        // The integer form of arg formats exactly as construction does.
        EXPECT_EQ(velk_string("<%1>").arg(c.value, c.fill, c.width, c.base), std::string("<") + c.expected + ">")
            << c.why;
    }
}

// The replacement is a single text, so each row shows the effect of one arg call.
struct ArgCase {
    const char* format;
    const char* replacement;
    const char* expected;
    const char* why;
};

// Placeholders run from %1 to %99. One call finds the lowest number present and replaces that
// number wherever it stands: in "%10 %12" this is 10, giving "X %12". At most two digits are read,
// so "%100" is placeholder 10 followed by a plain "0".
TEST(VelkStringArg, ReplacesEveryOccurrenceOfTheLowestPlaceholderOnly) {
    const ArgCase cases[] = {
        {"a %1 b", "X", "a X b", "single placeholder"},
        {"%1%1", "X", "XX", "every occurrence of it"},
        {"%2 %1", "X", "%2 X", "lowest number, not first position"},
        {"%3 %2", "X", "%3 X", "lowest need not be %1"},
        {"%10 %9", "X", "%10 X", "two-digit placeholder is higher than one-digit"},
        {"%10 %12", "X", "X %12", "two-digit numbers compare by value"},
        {"%99", "X", "X", "highest placeholder"},
        {"%100", "X", "X0", "at most two digits belong to the placeholder"},
        {"%0 %1", "X", "%0 X", "%0 is not a placeholder"},
        {"%05", "X", "%05", "a leading zero is not a placeholder"},
        {"100% %1", "X", "100% X", "lone percent sign kept"},
        {"%%1", "X", "%X", "percent before a placeholder kept"},
        {"%1 %2", "%2", "%2 %2", "the replacement is not scanned in the same call"},
        {"no placeholders", "X", "no placeholders", "nothing to replace: unchanged"},
        {"", "X", "", "empty format"},
        {"%1", "", "", "empty replacement"},
        {"trailing %", "X", "trailing %", "percent at the very end"},
    };
    for (const ArgCase& c : cases) {
        EXPECT_EQ(velk_string(c.format).arg(velk_string(c.replacement)), c.expected) << c.why;
    }
}

TEST(VelkStringArg, ChainsOneCallPerPlaceholder) {
    // The quoted word is joined in outside arg, so a percent sign in it would never be taken for a
    // placeholder. The second format starts its own numbering: 3 fills %1 and 1 fills %2.
    EXPECT_EQ(velk_string("IW %1 '").arg(12).toStdString() + "stop" + velk_string("' %1 %2").arg(3).arg(1).toStdString(),
              "IW 12 'stop' 3 1");
    EXPECT_EQ(velk_string("St_Stat_%1").arg(3, '0', 2, 10), "St_Stat_03");
    // After the first call %2 is the lowest number left, so successive calls fill the placeholders
    // in numeric order.
    EXPECT_EQ(velk_string("%1-%2-%3").arg("a").arg("b").arg("c"), "a-b-c");
    // Calls beyond the last placeholder change nothing.
    EXPECT_EQ(velk_string("%1").arg("a").arg("b").arg("c"), "a");
    // The original is left as it was.
    const velk_string format("x %1");
    // The result is dropped on purpose, as only the effect on the format itself matters here.
    format.arg("y");
    EXPECT_EQ(format, "x %1");
}

TEST(VelkStringArg, ChainedCallsSeeAPlaceholderBroughtInByAnEarlierReplacement) {
    // Only the call that brings it in leaves it alone; the next call finds
    // it as the lowest placeholder. Callers that fill in outside text must
    // therefore fill it in last, or join it in without arg.
    EXPECT_EQ(velk_string("%1 and %2").arg("%1").arg("B"), "B and %2");
    // Here the text brought in has the higher number. The second call sees "%3 and %2", fills %2
    // with B and leaves %3 standing.
    EXPECT_EQ(velk_string("%1 and %2").arg("%3").arg("B"), "%3 and B");
}

// The expected value is an index into the whole text, not counted from start, or -1 when nothing
// is found.
struct FindCase {
    const char* text;
    const char* needle;
    int start;
    bool caseSensitive;
    int expected;
    const char* why;
};

// The two ends are treated differently: a negative start is raised to 0, but a start beyond the
// length finds nothing, not even empty text. An empty needle is found at start itself, up to and
// including the length, so "abc" gives 3 for start 3 and -1 for start 4. The bytes c4 and e4
// differ by the same bit as an ASCII capital and its small letter, so folding by that bit alone
// would match them.
TEST(VelkStringFind, FindsTheFirstOccurrenceAtOrAfterStart) {
    const FindCase cases[] = {
        {"alm_a,alm_b", "alm_", 0, true, 0, "at the start"},
        {"alm_a,alm_b", "alm_", 1, true, 6, "at or after start"},
        {"alm_a,alm_b", "alm_", 6, true, 6, "exactly at start"},
        {"alm_a,alm_b", "alm_", 7, true, -1, "only earlier occurrences"},
        {"abc", "d", 0, true, -1, "absent"},
        {"abc", "abcd", 0, true, -1, "longer than the text"},
        {"Record", "record", 0, true, -1, "flag true: case counts"},
        {"Record", "record", 0, false, 0, "flag false: case ignored"},
        {"xxRECORD", "Record", 0, false, 2, "case ignored on both sides"},
        {"a\xc4z", "\xe4", 0, false, -1, "only ASCII letters fold"},
        {"abc", "", 0, true, 0, "empty text found at start"},
        {"abc", "", 2, true, 2, "empty text found at a later start"},
        {"abc", "", 3, true, 3, "empty text found at the end"},
        {"abc", "", 4, true, -1, "start beyond the end"},
        {"abc", "c", 99, true, -1, "start far beyond the end"},
        {"abc", "a", -5, true, 0, "negative start reads as 0"},
        {"", "", 0, true, 0, "empty in empty"},
        {"", "a", 0, true, -1, "anything in empty"},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(velk_string(c.text).find(velk_string(c.needle), c.start, c.caseSensitive), c.expected) << c.why;
    }
}

TEST(VelkStringEdit, LowerChangesAsciiLettersOnly) {
    const velk_string mixed("ReCoRd 12_Z\xc4\xe9");
    EXPECT_EQ(mixed.lower(), "record 12_z\xc4\xe9");
    EXPECT_EQ(mixed, "ReCoRd 12_Z\xc4\xe9") << "lower() gives a copy";
    EXPECT_EQ(velk_string("YES").lower(), "yes");
    // These four characters sit just outside A to Z and a to z. A range one too wide at either end
    // would turn "@" into "`" or "[" into "{".
    EXPECT_EQ(velk_string("@[`{").lower(), "@[`{") << "neighbours of the letter ranges stay";
}

// Swaps one character for another, so the length stays the same. Unlike lower, it changes the
// string it is called on.
TEST(VelkStringEdit, ReplaceChangesEveryOccurrenceInPlace) {
    velk_string path("C:\\facility\\studio1\\");
    path.replace('\\', '/');
    EXPECT_EQ(path, "C:/facility/studio1/");
    velk_string untouched("abc");
    untouched.replace('x', 'y');
    EXPECT_EQ(untouched, "abc");
}

TEST(VelkStringEdit, LeftTakesAtMostTheWholeText) {
    const velk_string text("Deckcue");
    EXPECT_EQ(text.left(0), "");
    EXPECT_EQ(text.left(4), "Deck");
    // Seven is the exact length, the last count that is not cut down.
    EXPECT_EQ(text.left(7), "Deckcue");
    EXPECT_EQ(text.left(1000), "Deckcue");
}

TEST(VelkStringBasics, ConstructsComparesAndJoins) {
    // A typed variable, so that the calls below use the forms taking a character pointer. Null
    // counts as empty text in construction, assignment and comparison.
    const char* none = nullptr;
    EXPECT_EQ(velk_string(none), "");
    EXPECT_EQ(velk_string(none).length(), 0u);
    velk_string assigned("x");
    assigned = none;
    EXPECT_EQ(assigned, "");

    const velk_string a("Studio"), b("2_");
    EXPECT_EQ(a + b, "Studio2_");
    EXPECT_EQ(a + "_x", "Studio_x");
    EXPECT_EQ("instances." + a, "instances.Studio");
    velk_string grown(a);
    grown += b;
    // The argument is the string being extended, so its characters have to survive while the
    // string grows.
    grown += grown;
    EXPECT_EQ(grown, "Studio2_Studio2_") << "+= of itself";
    EXPECT_EQ(a.length(), 6u);

    EXPECT_TRUE(a == velk_string("Studio"));
    EXPECT_TRUE(a != "studio") << "case counts";
    EXPECT_FALSE(a == none);
    // Null equals an empty string but, as the line above shows, not one with text.
    EXPECT_TRUE(velk_string() == none);

    // From here on grown has been moved from and is not read again; the same goes for moved two
    // statements below.
    velk_string moved(std::move(grown));
    EXPECT_EQ(moved, "Studio2_Studio2_");
    velk_string target;
    target = std::move(moved);
    EXPECT_EQ(target, "Studio2_Studio2_");
    EXPECT_EQ(velk_string(std::string("std")).toStdString(), "std");
    EXPECT_STREQ(static_cast<const char*>(a), "Studio");

    std::ostringstream out;
    // The empty string between the bars writes nothing, not even a blank.
    out << a << '|' << velk_string() << '|' << b;
    EXPECT_EQ(out.str(), "Studio||2_");
}

// Holds the finished string, so the joins run while the table is being built.
struct JoinCase {
    velk_string joined;
    const char* expected;
    const char* why;
};

// The rows vary which side is a temporary, a named string, a character pointer or null, since a
// join may extend a temporary on its left instead of copying. The text must come out the same
// whichever form is chosen.
TEST(VelkStringJoin, EveryFormOfJoinGivesTheSameText) {
    const velk_string a("Status "), b(" => ");
    const std::string line = "05/03/2024 14:07:09.045 Hyperdeck transport not responding to commands\n";
    const velk_string logged(line);
    // The table keeps only pointers to the expected text, so this string and report need names
    // that outlive it.
    const std::string twice = line + line;
    const std::string report = "Status 5 => " + line;
    const char* none = nullptr;
    const JoinCase cases[] = {
        {a + velk_string(5) + b + logged, report.c_str(), "a chain: each temporary on the left is extended"},
        {"Status " + velk_string(5) + " => " + logged, report.c_str(), "the same chain begun with a text"},
        {velk_string("ab") + velk_string("cd"), "abcd", "temporary and temporary"},
        {velk_string("ab") + "cd", "abcd", "temporary and text"},
        {velk_string("ab") + none, "ab", "temporary and null text"},
        {velk_string() + "", "", "empty temporary and empty text"},
        {a + none, "Status ", "string and null text"},
        {none + a, "Status ", "null text and string"},
        {velk_string(line) + logged, twice.c_str(), "long texts on both sides"},
        {logged + velk_string(line), twice.c_str(), "long string and long temporary"},
    };
    for (const JoinCase& c : cases) EXPECT_EQ(c.joined, c.expected) << c.why;
    // Named strings stood on the left and right of many joins above, and none of those may have
    // been extended in place.
    EXPECT_EQ(a, "Status ") << "operands that are not temporaries stay as they were";
    EXPECT_EQ(b, " => ");
    EXPECT_EQ(logged, line.c_str());
}

TEST(VelkStringJoin, JoiningAStringToItselfDoublesIt) {
    velk_string text("abcdefghijklmnopqrstuvwxyz");
    // Both operands are the same object. The left one may be extended as a temporary, yet the
    // right one must still supply its original 26 letters for a result of 52.
    const velk_string doubled = std::move(text) + text;
    EXPECT_EQ(doubled, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz") << "a temporary joined to itself";

    velk_string grown("0123456789abcdef");
    // The pointer leads into the string's own buffer. If growing moves that buffer, the 16
    // characters must be copied before the old one is released.
    grown += grown.c_str();
    EXPECT_EQ(grown, "0123456789abcdef0123456789abcdef") << "+= of its own text";
    // The cast gives the null a character pointer type, which selects that form of +=.
    grown += static_cast<const char*>(nullptr);
    grown += "";
    EXPECT_EQ(grown, "0123456789abcdef0123456789abcdef") << "+= of a null or empty text adds nothing";
    grown += "!";
    EXPECT_EQ(grown, "0123456789abcdef0123456789abcdef!");
}

TEST(VelkStringStream, WritesEveryCharacterOfALongText) {
    const std::string longText(1000, 'q');
    std::ostringstream out;
    out << velk_string(longText) << velk_string("\n");
    EXPECT_EQ(out.str(), longText + "\n");
}

// The entries are plain std::string, which GoogleTest can compare and print as a vector.
struct ListCase {
    const char* text;
    std::vector<std::string> entries;
    const char* why;
};

// The number of entries is one more than the number of delimiters, so "," gives two empty ones.
// Empty text is the exception and gives none at all, not one empty entry.
TEST(VelkStringList, MakesOneEntryPerPiece) {
    const ListCase cases[] = {
        {"alm_a,alm_b", {"alm_a", "alm_b"}, "two entries in order"},
        {"one", {"one"}, "no delimiter: one entry"},
        {"", {}, "empty text: empty list"},
        {",", {"", ""}, "lone delimiter: two empty entries"},
        {"a,,b", {"a", "", "b"}, "empty piece in the middle kept"},
        {"a,", {"a", ""}, "empty piece at the end kept"},
        {",a", {"", "a"}, "empty piece at the start kept"},
    };
    for (const ListCase& c : cases) {
        const velk_stringlist list(velk_string(c.text), ',');
        std::vector<std::string> seen;
        // The range loop needs only begin, end and the iterator's !=, ++ and *, so it tests those
        // as well.
        for (const velk_string& entry : list) seen.push_back(entry.toStdString());
        EXPECT_EQ(seen, c.entries) << c.why;
        EXPECT_EQ(list.count(), c.entries.size()) << c.why;
        // Joining gives the text back exactly.
        EXPECT_EQ(list.toString(','), c.text) << c.why;
    }
}

TEST(VelkStringList, AppendsCopiesAndJoins) {
    velk_stringlist list;
    EXPECT_EQ(list.count(), 0u);
    // An empty list must have equal begin and end, or the range loop above would read an entry
    // that does not exist.
    EXPECT_FALSE(list.begin() != list.end());
    EXPECT_EQ(list.toString(','), "");

    // Each << returns the list, so the calls chain. The empty entry in the middle is kept and
    // shows as two delimiters in a row.
    list << velk_string("a") << velk_string("") << velk_string("c");
    EXPECT_EQ(list.toString(';'), "a;;c");

    velk_stringlist copy(list);
    copy << velk_string("d");
    EXPECT_EQ(list.toString(','), "a,,c") << "the copy is independent";
    EXPECT_EQ(copy.toString(','), "a,,c,d");

    velk_stringlist assigned;
    assigned = copy;
    const velk_stringlist& same = assigned;
    // A self-assignment made through the reference. The four entries must survive it, so they may
    // not be cleared before they are copied.
    assigned = same;
    EXPECT_EQ(assigned.toString(','), "a,,c,d");

    velk_stringlistIterator it = copy.begin();
    EXPECT_EQ(*it, "a");
    ++it;
    ++it;
    EXPECT_EQ(*it, "c");
    // Passes "d" and reaches the end. Had the inner ++ returned a copy, the outer one would have
    // moved only that copy and the iterator would still stand at "d".
    ++(++it);
    EXPECT_FALSE(it != copy.end());
    // Both iterators stand at the first entry and both entries are "a", so neither position nor
    // content alone decides equality.
    EXPECT_TRUE(copy.begin() != list.begin()) << "iterators of different lists differ";
}

}  // namespace
