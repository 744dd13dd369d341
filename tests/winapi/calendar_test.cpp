// Calendar fields <-> 100-ns counts: validation, range ends, known points,
// round trips and the day of the week.
#include <gtest/gtest.h>

#include <cstdint>

#include "winapi.h"

namespace {

// Checks SystemTimeToFileTime and FileTimeToSystemTime against tables of calendar times, fixed
// counts and long runs of days. A FILETIME carries one 64-bit count in two 32-bit halves; the two
// helpers at the top join and split it, so the tests can compare counts and add to them as plain
// numbers. Validation runs as one parameterised test per table row, while the other tests loop
// over their own points or convert there and back. No test depends on another having run.
uint64_t ticksOf(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }
// The low half comes first because that is the member order of FILETIME. The count of the POSIX
// epoch, 0x019DB1DED53E8000, splits into low 0xD53E8000 and high 0x019DB1DE.
FILETIME fileTimeOf(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// One row of the validation table. GoogleTest numbers the generated tests by index, so `reason` is
// what tells a reader which row failed.
struct FieldCase {
    SYSTEMTIME time;
    bool converts;
    const char* reason;
};

class SystemTimeFields : public testing::TestWithParam<FieldCase> {};

TEST_P(SystemTimeFields, ConvertOnlyWhenEveryFieldIsInRange) {
    const FieldCase& c = GetParam();
    FILETIME out{0xAAAAAAAAu, 0xAAAAAAAAu};
    // BOOL is an integer and success is any nonzero value, so the result is compared with FALSE
    // before it meets the bool in the row.
    EXPECT_EQ(SystemTimeToFileTime(&c.time, &out) != FALSE, c.converts) << c.reason;
}

// year, month, day of week, day, hour, minute, second, milliseconds
const FieldCase fieldCases[] = {
    {{2024, 3, 2, 5, 14, 7, 9, 45}, true, "an ordinary time"},
    {{1601, 1, 1, 1, 0, 0, 0, 0}, true, "the first instant of the range"},
    {{1600, 12, 0, 31, 23, 59, 59, 999}, false, "the last instant before the range"},
    {{30827, 12, 0, 31, 23, 59, 59, 999}, true, "the last instant of the range"},
    {{30828, 1, 0, 1, 0, 0, 0, 0}, false, "the year after the range"},
    {{0, 1, 0, 1, 0, 0, 0, 0}, false, "year zero"},
    {{2024, 0, 0, 1, 0, 0, 0, 0}, false, "month zero"},
    {{2024, 12, 0, 31, 0, 0, 0, 0}, true, "December 31"},
    {{2024, 13, 0, 1, 0, 0, 0, 0}, false, "month thirteen"},
    {{2024, 1, 0, 0, 0, 0, 0, 0}, false, "day zero"},
    {{2024, 1, 0, 31, 0, 0, 0, 0}, true, "January has 31 days"},
    {{2024, 4, 0, 31, 0, 0, 0, 0}, false, "April has 30 days"},
    {{2024, 2, 0, 29, 0, 0, 0, 0}, true, "2024 is a leap year"},
    {{2023, 2, 0, 29, 0, 0, 0, 0}, false, "2023 is no leap year"},
    {{2000, 2, 0, 29, 0, 0, 0, 0}, true, "2000 is a leap year: divisible by 400"},
    {{1900, 2, 0, 29, 0, 0, 0, 0}, false, "1900 is no leap year: a century not divisible by 400"},
    {{2024, 2, 0, 30, 0, 0, 0, 0}, false, "February never has 30 days"},
    {{2024, 3, 0, 5, 24, 0, 0, 0}, false, "hour 24"},
    {{2024, 3, 0, 5, 23, 60, 0, 0}, false, "minute 60"},
    {{2024, 3, 0, 5, 23, 59, 60, 0}, false, "second 60: no leap seconds"},
    {{2024, 3, 0, 5, 23, 59, 59, 1000}, false, "1000 milliseconds"},
    {{2024, 3, 6, 5, 14, 7, 9, 45}, true, "a wrong day of the week is ignored"},
    {{2024, 3, 65535, 5, 14, 7, 9, 45}, true, "a day of the week out of range is ignored too"},
    {{65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535}, false, "every field at its largest"},
};
INSTANTIATE_TEST_SUITE_P(Calendar, SystemTimeFields, testing::ValuesIn(fieldCases));

// The counts can be worked out by hand. From 1601 to 1970 there are 369 years of 365 days plus 89
// leap days (92 multiples of four, less 1700, 1800 and 1900), which makes 134774 days; times
// 864000000000 ticks that is 116444736000000000.
TEST(Calendar, KnownPointsHaveTheirCounts) {
    struct Point {
        SYSTEMTIME time;
        uint64_t ticks;
        const char* reason;
    } points[] = {
        {{1601, 1, 0, 1, 0, 0, 0, 0}, 0, "the origin of the count"},
        {{1601, 1, 0, 1, 0, 0, 0, 1}, 10000, "one millisecond is 10000 ticks"},
        {{1601, 1, 0, 2, 0, 0, 0, 0}, 864000000000ull, "one day"},
        {{1970, 1, 0, 1, 0, 0, 0, 0}, 116444736000000000ull, "the POSIX epoch"},
        {{2024, 3, 0, 5, 14, 7, 9, 45}, 133541212290450000ull, "the time the tests fix"},
        {{9999, 12, 0, 31, 23, 59, 59, 999}, 2650467743999990000ull, "the last four-digit year"},
    };
    for (const Point& p : points) {
        FILETIME out{};
        // A failed conversion ends the whole test here, because the count in `out` would mean
        // nothing.
        ASSERT_TRUE(SystemTimeToFileTime(&p.time, &out)) << p.reason;
        EXPECT_EQ(ticksOf(out), p.ticks) << p.reason;
    }
}

TEST(Calendar, TheLargestCountReadsBackAndTheTopBitFails) {
    const FILETIME largest = fileTimeOf(0x7FFFFFFFFFFFFFFFull);
    SYSTEMTIME s{};
    // The two directions do not accept the same range. This count reads back as a day in 30828,
    // although the table above has SystemTimeToFileTime refuse that year, so the result cannot be
    // converted back. The final 5807 ticks are less than a millisecond and vanish from the 477.
    ASSERT_TRUE(FileTimeToSystemTime(&largest, &s));
    EXPECT_EQ(s.wYear, 30828);
    EXPECT_EQ(s.wMonth, 9);
    EXPECT_EQ(s.wDay, 14);
    EXPECT_EQ(s.wHour, 2);
    EXPECT_EQ(s.wMinute, 48);
    EXPECT_EQ(s.wSecond, 5);
    EXPECT_EQ(s.wMilliseconds, 477);

    // The first value is one more than the largest accepted count, the second has all bits set.
    for (uint64_t ticks : {0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull}) {
        const FILETIME f = fileTimeOf(ticks);
        // Each field starts with a different value, none of them zero, so clearing the structure
        // on failure would show as well.
        SYSTEMTIME untouched{1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_FALSE(FileTimeToSystemTime(&f, &untouched)) << std::hex << ticks;
        EXPECT_EQ(untouched.wYear, 1) << "a failed conversion leaves the fields alone";
    }
}

// In each call the other argument is valid (a zero FILETIME is the start of 1601), so only the
// null can cause the failure.
TEST(Calendar, NullArgumentsFail) {
    SYSTEMTIME s{2024, 3, 0, 5, 0, 0, 0, 0};
    FILETIME f{};
    EXPECT_FALSE(SystemTimeToFileTime(nullptr, &f));
    EXPECT_FALSE(SystemTimeToFileTime(&s, nullptr));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &s));
    EXPECT_FALSE(FileTimeToSystemTime(&f, nullptr));
}

TEST(Calendar, DayOfWeekIsFilledInOnTheWayBack) {
    struct Day {
        WORD year, month, day, dayOfWeek;
        const char* reason;
    } days[] = {
        {1601, 1, 1, 1, "the range begins on a Monday"},
        {1900, 3, 1, 4, "a Thursday, after the missing leap day of 1900"},
        {1970, 1, 1, 4, "the POSIX epoch was a Thursday"},
        {2000, 2, 29, 2, "the leap day of 2000 was a Tuesday"},
        {2024, 3, 5, 2, "5 March 2024 was a Tuesday"},
        {2024, 3, 7, 4, "7 March 2024 was a Thursday"},
        {2024, 3, 10, 0, "Sunday is 0"},
        {2024, 3, 9, 6, "Saturday is 6"},
    };
    for (const Day& d : days) {
        // No row expects 5, so a day of the week merely carried through from the input would fail
        // every row. Noon puts half a day on top of the whole days, which must not push the result
        // on to the next weekday.
        const SYSTEMTIME in{d.year, d.month, 5 /* ignored */, d.day, 12, 0, 0, 0};
        FILETIME f{};
        ASSERT_TRUE(SystemTimeToFileTime(&in, &f)) << d.reason;
        SYSTEMTIME out{};
        ASSERT_TRUE(FileTimeToSystemTime(&f, &out)) << d.reason;
        EXPECT_EQ(out.wDayOfWeek, d.dayOfWeek) << d.reason;
    }
}

// Walks day by day through stretches that hold the irregular years (1601's
// start, 1700/1800/1900 without leap days, 2000 with one, the range's end):
// each day reads back as itself, one day after the one before.
TEST(Calendar, EveryDayRoundTripsAndFollowsTheDayBefore) {
    const struct {
        WORD fromYear, toYear;
    } stretches[] = {{1601, 1605}, {1699, 1701}, {1799, 1801}, {1899, 1901}, {1999, 2001}, {2023, 2025}, {30825, 30827}};
    for (const auto& stretch : stretches) {
        SYSTEMTIME first{stretch.fromYear, 1, 0, 1, 0, 0, 0, 0};
        FILETIME f{};
        ASSERT_TRUE(SystemTimeToFileTime(&first, &f));
        uint64_t ticks = ticksOf(f);
        // -1 means that no day has been read yet: the first day of a stretch has no predecessor to
        // compare with.
        int previousDayOfWeek = -1;
        for (;;) {
            const FILETIME at = fileTimeOf(ticks);
            SYSTEMTIME s{};
            ASSERT_TRUE(FileTimeToSystemTime(&at, &s));
            // This must come before the conversion back. In the last stretch the day after 31
            // December 30827 still reads as 1 January 30828, but SystemTimeToFileTime refuses that
            // year and the assertion below would fail.
            if (s.wYear > stretch.toYear) break;
            FILETIME back{};
            ASSERT_TRUE(SystemTimeToFileTime(&s, &back)) << s.wYear << "-" << s.wMonth << "-" << s.wDay;
            ASSERT_EQ(ticksOf(back), ticks) << s.wYear << "-" << s.wMonth << "-" << s.wDay;
            if (previousDayOfWeek >= 0) {
                // The remainder takes Saturday, 6, back to Sunday, 0.
                ASSERT_EQ(s.wDayOfWeek, (previousDayOfWeek + 1) % 7);
            }
            previousDayOfWeek = s.wDayOfWeek;
            // One day: 24 * 60 * 60 seconds of 10000000 ticks each.
            ticks += 864000000000ull;
        }
    }
}

TEST(Calendar, TimeOfDayRoundTripsToTheMillisecond) {
    // The last millisecond of a leap year, so any rounding up would carry through every field into
    // 2025.
    const SYSTEMTIME in{2024, 12, 0, 31, 23, 59, 59, 999};
    FILETIME f{};
    ASSERT_TRUE(SystemTimeToFileTime(&in, &f));
    SYSTEMTIME out{};
    ASSERT_TRUE(FileTimeToSystemTime(&f, &out));
    EXPECT_EQ(out.wHour, 23);
    EXPECT_EQ(out.wMinute, 59);
    EXPECT_EQ(out.wSecond, 59);
    EXPECT_EQ(out.wMilliseconds, 999);

    // Sub-millisecond ticks are dropped, not rounded.
    const FILETIME almostNext = fileTimeOf(ticksOf(f) + 9999);
    // A millisecond is 10000 ticks, so 9999 more stops one tick short of 1 January 2025. Rounding
    // to the nearest millisecond would read year 2025 and 0 milliseconds.
    ASSERT_TRUE(FileTimeToSystemTime(&almostNext, &out));
    EXPECT_EQ(out.wYear, 2024);
    EXPECT_EQ(out.wMilliseconds, 999);
}

}  // namespace
