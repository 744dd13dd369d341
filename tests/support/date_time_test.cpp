// The token language, the named formats, invalid times and the capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/date_time.h"
#include "winapi_testing.h"

namespace {

// 5 March 2024 (a Tuesday), 14:07:09.045.
const SYSTEMTIME fixedTime{2024, 3, 0, 5, 14, 7, 9, 45};

// The third field, the day of the week, is left at 0 for every date. The tests still expect the
// right day names, so the name has to come from the date and not from this field. With the
// defaults the time is midnight, which for 1 January 1601 is the origin and not a valid time.
velk_dateTime at(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
    return velk_dateTime(SYSTEMTIME{year, month, 0, day, hour, minute, second, ms});
}

// Formats into a buffer with a guard region behind the capacity and checks
// that the guard is untouched.
std::string formatGuarded(velk_dateTime& time, std::size_t capacity, const char* format) {
    const std::size_t guard = 32;
    // The buffer is larger than the capacity passed on, so an overrun lands in memory the test
    // owns and can be detected. The fill byte is not zero, so a terminator written one place too
    // far shows as well.
    std::vector<char> buffer(capacity + guard, '\x7E');
    time.formatInto(buffer.data(), capacity, format);
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], '\x7E') << "written past the capacity " << capacity << " at " << i;
    }
    // With capacity 0 the guard starts at index 0, so the loop above has already shown that
    // nothing was written. There is no terminator to look for.
    if (capacity == 0) return "<untouched>";
    // The search is bounded by the capacity, so a missing terminator is reported without reading
    // beyond it. The empty string is then returned instead of building one from unterminated text.
    const void* end = std::memchr(buffer.data(), '\0', capacity);
    EXPECT_NE(end, nullptr) << "no terminator within the capacity " << capacity;
    return end != nullptr ? std::string(buffer.data()) : std::string();
}

struct FormatCase {
    const char* format;
    const char* expected;
    const char* reason;
};

// With a parameterised suite each row runs as a test of its own, so one failing format does not
// hide the others.
class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, FiveMarch2024) {
    velk_dateTime time(fixedTime);
    ASSERT_TRUE(time.isValid());
    EXPECT_EQ(std::string(time.toString(GetParam().format)), GetParam().expected) << GetParam().reason;
}

// A token is replaced once, at its first occurrence, and longer tokens go before shorter ones: in
// "ddddddd" the first five letters become "5th" and the two left become "05". A lone d or M is
// taken only if no longer run of it was present, while h, m, s and z are taken even after their
// padded form, so "mmm" gives "07" and then "7". Text already put in is not searched again: the h
// of "5th" and "March" stays.
const FormatCase formatCases[] = {
    {"dd/MM/yyyy hh:mm:ss.zzz ", "05/03/2024 14:07:09.045 ", "the log's timestamp"},
    {"VELKDATE", "05 Mar 2024", "named date"},
    {"VELKTIME", "14:07:09", "named time"},
    {"ISO", "2024-03-05T14:07:09", "named ISO"},
    {"dddd ddddd MMMM yyyy", "Tuesday 5th March 2024", "day name, ordinal, month name"},
    {"d/M/yy h:m:s.z", "5/3/24 14:7:9.45", "lone letters take the plain numbers"},
    {"d MMM", "5 Mar", "a lone d is taken while no dd is present"},
    {"dd d", "05 d", "a lone d stays once dd is present"},
    {"M MM", "M 03", "likewise for M"},
    {"hh hh", "14 14h", "only the first hh; step 2 takes a letter of the second"},
    {"Time hh:mm", "Ti7e 14:07", "letters of words are tokens too"},
    {"VELKTIME ", "VELKTI3E ", "a named format with more around it is a pattern"},
    {" VELKDATE", " VELKDATE", "a pattern with no tokens in it stays as it is"},
    {"velkdate", "velk5ate", "named formats match with case"},
    {"ISO ", "ISO ", "no tokens in upper-case ISO"},
    {"", "", "an empty format"},
    {"yyyy yy", "2024 24", "four and two digits of the year"},
    {"yyy", "24y", "three y: yy takes the first two"},
    {"zzz z", "045 45", "three-digit then plain milliseconds"},
    {"ss s", "09 9", "padded then plain seconds"},
    {"mmm", "077", "mm then the remaining m"},
    {"ddd dd", "Tue 05", "short day name and padded day"},
    {"ddddddd", "5th05", "ddddd first, then dd of the rest"},
    {"MMMMM", "MarchM", "MMMM first; the lone M is not taken (MM was present)"},
    {"MMM MMMM", "Mar March", "MMMM is found before MMM wherever it stands"},
    {"dddd", "Tuesday", "full day name"},
    {"hhmmsszzz", "140709045", "no separators needed"},
    {"100%d %s", "100%5 %9", "printf signs in a format are plain text"},
};
INSTANTIATE_TEST_SUITE_P(DateTime, Formats, testing::ValuesIn(formatCases));

TEST(DateTime, LoneNumbersHaveNoPadding) {
    // Zero is the edge case for the plain numbers: it must come out as "0" and not as empty text.
    // The padded tokens keep their width of two or three digits.
    velk_dateTime time = at(2024, 1, 1, 0, 0, 0, 0);
    EXPECT_STREQ(time.toString("d/M/yy h:m:s.z"), "1/1/24 0:0:0.0");
    EXPECT_STREQ(time.toString("dd/MM/yyyy hh:mm:ss.zzz"), "01/01/2024 00:00:00.000");
    velk_dateTime late = at(2024, 12, 31, 23, 59, 59, 999);
    EXPECT_STREQ(late.toString("d/M/yy h:m:s.z"), "31/12/24 23:59:59.999");
}

// 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22, 23 and 31 follow their
// last digit. The table has both groups, so a rule that looks at the last digit alone fails.
TEST(DateTime, OrdinalSuffixes) {
    const struct {
        WORD day;
        const char* expected;
    } days[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {10, "10th"}, {11, "11th"},
                {12, "12th"}, {13, "13th"}, {20, "20th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"},
                {24, "24th"}, {30, "30th"}, {31, "31st"}};
    for (const auto& d : days) {
        velk_dateTime time = at(2024, 3, d.day);
        EXPECT_STREQ(time.toString("ddddd"), d.expected) << "day " << d.day;
    }
}

TEST(DateTime, DayNamesIncludingThusday) {
    // 3 to 9 March 2024 run from Sunday to Saturday.
    const char* const expected[7] = {"Sunday Sun",   "Monday Mon", "Tuesday Tue", "Wednesday Wed",
                                     "Thusday Thu", "Friday Fri", "Saturday Sat"};
    // Day 3 is the Sunday at index 0, hence the day - 3 below. Since at() passes the same weekday
    // field for all seven days, only a weekday worked out from the date can give seven different
    // names.
    for (WORD day = 3; day <= 9; ++day) {
        velk_dateTime time = at(2024, 3, day);
        EXPECT_STREQ(time.toString("dddd ddd"), expected[day - 3]) << "day " << day;
    }
}

TEST(DateTime, MonthNames) {
    const char* const expected[12] = {"January Jan", "February Feb", "March Mar",     "April Apr",
                                      "May May",     "June Jun",     "July Jul",      "August Aug",
                                      "September Sep", "October Oct", "November Nov", "December Dec"};
    // Day 1 exists in every month, so each of these dates is valid. Both name tokens stand in one
    // format, which also checks that the short name is found after MMMM has been replaced.
    for (WORD month = 1; month <= 12; ++month) {
        velk_dateTime time = at(2024, month, 1);
        EXPECT_STREQ(time.toString("MMMM MMM"), expected[month - 1]) << "month " << month;
    }
}

TEST(DateTime, YearsAtTheEndsOfTheRange) {
    // A Windows file time counts from the start of 1601, so one millisecond more is the smallest
    // step SYSTEMTIME can express above a count of zero.
    velk_dateTime first = at(1601, 1, 1, 0, 0, 0, 1);
    ASSERT_TRUE(first.isValid()) << "one millisecond after the origin is a time";
    EXPECT_STREQ(first.toString("yyyy yy dddd"), "1601 01 Monday");
    velk_dateTime early = at(1605, 6, 1);
    EXPECT_STREQ(early.toString("yyyy yy"), "1605 05") << "two digits of the year keep their zero";
    // 30827 is the last year a SYSTEMTIME may hold. The yyyy token is not limited to four
    // characters, and yy is the remainder by 100: 30827 gives 27 and 1605 gives 05.
    velk_dateTime last = at(30827, 12, 31, 23, 59, 59, 999);
    ASSERT_TRUE(last.isValid());
    EXPECT_STREQ(last.toString("ISO"), "30827-12-31T23:59:59") << "a five-digit year is put in whole";
    EXPECT_STREQ(last.toString("yy"), "27") << "yy is the last two digits";
}

TEST(DateTime, InvalidTimesFormatToNothing) {
    const struct {
        SYSTEMTIME time;
        const char* reason;
    } cases[] = {
        {{2024, 13, 0, 5, 14, 7, 9, 45}, "month 13 does not convert"},
        {{2023, 2, 0, 29, 0, 0, 0, 0}, "no leap day in 2023"},
        {{2024, 3, 0, 5, 24, 0, 0, 0}, "hour 24"},
        {{1600, 12, 0, 31, 23, 59, 59, 999}, "before the range"},
        {{1601, 1, 0, 1, 0, 0, 0, 0}, "the origin itself means no time"},
    };
    for (const auto& c : cases) {
        velk_dateTime time(c.time);
        EXPECT_FALSE(time.isValid()) << c.reason;
        // The formats cover a pattern, two named formats, text without tokens and an empty one.
        // Plain text has to vanish too: an invalid time gives an empty result whatever the format
        // says, not a format with its tokens left in.
        for (const char* format : {"dd/MM/yyyy hh:mm:ss.zzz ", "VELKDATE", "ISO", "plain text", ""}) {
            EXPECT_STREQ(time.toString(format), "") << c.reason << " / " << format;
            // The direct call must still write a terminator, otherwise a caller's buffer would
            // keep its old content. formatGuarded reports a missing one.
            EXPECT_EQ(formatGuarded(time, 16, format), "") << c.reason << " / " << format;
        }
        // No terminator in this array: with capacity 0 not even the empty result may be written,
        // so the first character has to survive.
        char untouched[2] = {'X', 'X'};
        time.formatInto(untouched, 0, "ISO");
        EXPECT_EQ(untouched[0], 'X') << c.reason << ": capacity 0 leaves the buffer alone";
    }
}

TEST(DateTime, NullFormatAndNullBuffer) {
    velk_dateTime time(fixedTime);
    EXPECT_STREQ(time.toString(nullptr), "");
    time.formatInto(nullptr, 64, "ISO");  // nowhere to write: nothing happens
    // The calls with null arguments must leave the time itself as it was.
    EXPECT_TRUE(time.isValid());
}

TEST(DateTime, NowReadsTheLocalClock) {
    // The clock is pinned only around the first now(). It is released before any check, so the
    // last line reads the real clock and later tests do not inherit the fixed one.
    winapi_fix_local_time(&fixedTime);
    velk_dateTime now = velk_dateTime::now();
    winapi_fix_local_time(nullptr);
    EXPECT_STREQ(now.toString("dd/MM/yyyy hh:mm:ss.zzz "), "05/03/2024 14:07:09.045 ");
    EXPECT_TRUE(velk_dateTime::now().isValid()) << "the real clock gives a valid time too";
}

// --- Capacity -----------------------------------------------------------------

TEST(DateTimeCapacity, ResultIsCutAtTheCapacity) {
    // The whole stamp has 24 characters: 10 for the date, a space, 12 for the time and the
    // trailing space. The capacity includes the terminator, so 25 is the smallest that holds it
    // all, and 11 leaves just the date.
    velk_dateTime time(fixedTime);
    const struct {
        std::size_t capacity;
        const char* expected;
        const char* reason;
    } cases[] = {
        {0, "<untouched>", "capacity 0 writes nothing"},
        {1, "", "room for the terminator only"},
        {2, "0", "one character"},
        {11, "05/03/2024", "cut inside the format"},
        {24, "05/03/2024 14:07:09.045", "one short of the whole stamp: the trailing space goes"},
        {25, "05/03/2024 14:07:09.045 ", "exactly the whole stamp"},
        {26, "05/03/2024 14:07:09.045 ", "more room than needed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatGuarded(time, c.capacity, "dd/MM/yyyy hh:mm:ss.zzz "), c.expected) << c.reason;
    }
}

// The cut result is always the start of the whole result: tokens are found
// in the whole format, never in a piece cut short.
TEST(DateTimeCapacity, EveryCutIsAPrefixOfTheWholeResult) {
    velk_dateTime time = at(2024, 9, 4, 9, 5, 3, 7);  // a Wednesday in September: the longest names
    const char* const formats[] = {
        "dd/MM/yyyy hh:mm:ss.zzz ", "dddd ddddd MMMM yyyy", "d/M/yy h:m:s.z", "VELKDATE", "VELKTIME", "ISO",
        "yyyy", "Time hh:mm", "MMMM MMMM dddd dddd",
    };
    for (const char* format : formats) {
        // 512 is far more than any of these formats needs, so this result is uncut and serves as
        // the reference for the smaller capacities.
        const std::string whole = formatGuarded(time, 512, format);
        // Starts at 1 because formatGuarded returns a marker for capacity 0. It runs to size + 2
        // to include the exact fit at size + 1 and one capacity with room to spare, where substr
        // simply returns the whole text.
        for (std::size_t capacity = 1; capacity <= whole.size() + 2; ++capacity) {
            EXPECT_EQ(formatGuarded(time, capacity, format), whole.substr(0, capacity - 1))
                << format << " at capacity " << capacity;
        }
    }
}

TEST(DateTimeCapacity, ToStringKeepsWithinItsSixtyFourCharacters) {
    velk_dateTime time = at(2024, 9, 4);  // Wednesday, September
    const std::string longLiteral(100, 'x');
    // 64 counts the terminator, which leaves 63 characters of text.
    EXPECT_EQ(std::string(time.toString(longLiteral.c_str())), std::string(63, 'x'));

    // 60 characters of format that grow by 10 when the names go in.
    const std::string growing = "dddd MMMM " + std::string(50, '-');
    // The names turn the 10 characters "dddd MMMM " into 20, so the full result would have 70
    // characters. The cut to 63 keeps 43 of the 50 dashes.
    EXPECT_EQ(std::string(time.toString(growing.c_str())), ("Wednesday September " + std::string(50, '-')).substr(0, 63));

    // A format that shrinks back below the capacity is not cut on the way.
    const std::string shrinking = std::string(59, '-') + "ddddd";  // 64 characters in, 62 out
    // Cutting the format to 63 characters first would leave "dddd" at the end and give the day's
    // name. Only a search of the whole format finds ddddd and gives "4th", 59 + 3 = 62 characters,
    // which fits.
    EXPECT_EQ(std::string(time.toString(shrinking.c_str())), std::string(59, '-') + "4th");
}

TEST(DateTimeCapacity, VeryLongFormatsAreSafe) {
    velk_dateTime time(fixedTime);
    std::string format;
    // 18 characters repeated 2000 times give a format of 36000, far beyond the 40 of the output.
    for (int i = 0; i < 2000; ++i) format += "dddd MMMM h m s z ";
    // Each step takes its first occurrence only: ddd and MMM then take the
    // start of the second dddd and MMMM.
    const std::string cut = formatGuarded(time, 40, format.c_str());
    // The first repeat uses up dddd, MMMM and the single letters and fills 24 characters. In the
    // second, ddd and MMM leave a d and an M behind, giving "Tued MarM", and h, m and s stay as
    // letters because their one replacement is spent. That makes 39 characters, the most that
    // capacity 40 allows.
    EXPECT_EQ(cut, "Tuesday March 14 7 9 45 Tued MarM h m s");
}

// --- spliceText ------------------------------------------------------------

TEST(SpliceText, ReplacesAndMovesTheRestWithinTheCapacity) {
    // The n characters from position on give way to the replacement. Both numbers may reach beyond
    // the text and are then limited to its end, as the rows with position 9 and n 99 show.
    const struct {
        const char* text;
        std::size_t capacity, position, n;
        const char* replacement;
        const char* expected;
        const char* reason;
    } cases[] = {
        {"ab-cd", 16, 2, 1, "XYZ", "abXYZcd", "grows: the rest moves right"},
        {"ab-cd", 16, 0, 3, "", "cd", "shrinks: the rest moves left"},
        {"ab-cd", 16, 5, 0, "!", "ab-cd!", "at the end: appends"},
        {"ab-cd", 16, 9, 2, "!", "ab-cd!", "a position past the end splices at the end"},
        {"ab-cd", 16, 3, 99, "!", "ab-!", "n stops at the end"},
        {"ab-cd", 6, 2, 1, "XYZ", "abXYZ", "the moved rest is cut at the capacity"},
        {"ab-cd", 4, 1, 1, "XYZ", "aXY", "the replacement itself is cut"},
        {"ab-cd", 1, 0, 0, "X", "", "capacity 1: only the terminator"},
        {"ab-cd", 16, 2, 1, nullptr, "abcd", "a null replacement is empty"},
    };
    for (const auto& c : cases) {
        std::vector<char> buffer(c.capacity + 16, '\x7E');
        std::strncpy(buffer.data(), c.text, c.capacity);
        // strncpy adds no terminator when the text fills the capacity, so one is placed at the end
        // of the text or in the last allowed place, whichever comes first. With capacity 4 the
        // splice therefore starts from "ab-", and "aXY" is what fits of "aXYZ-".
        buffer[std::min(std::strlen(c.text), c.capacity - 1)] = '\0';
        velk_dateTime::spliceText(buffer.data(), c.capacity, c.position, c.n, c.replacement);
        EXPECT_STREQ(buffer.data(), c.expected) << c.reason;
        for (std::size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\x7E') << c.reason;
    }
}

TEST(SpliceText, UnterminatedTextIsReadOnlyToItsCapacity) {
    char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};  // no terminator
    // With capacity 6 the text counts as "abcde". Replacing the a keeps the length at five, so the
    // terminator goes over the f at index 5, and the g behind the capacity must stay.
    velk_dateTime::spliceText(buffer, 6, 0, 1, "X");
    EXPECT_STREQ(buffer, "Xbcde") << "the text counts as its first capacity - 1 characters";
    EXPECT_EQ(buffer[6], 'g');

    char untouched[2] = {'a', 'b'};
    velk_dateTime::spliceText(untouched, 0, 0, 1, "X");
    EXPECT_EQ(untouched[0], 'a') << "capacity 0: nothing written";
    // There is nothing to compare after a null text; the check is that the call returns.
    velk_dateTime::spliceText(nullptr, 8, 0, 1, "X");
}

}  // namespace
