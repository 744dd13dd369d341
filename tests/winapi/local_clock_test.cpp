// The one local clock: fixed and moved by tests, or the real one.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "winapi.h"
#include "winapi_testing.h"

namespace {

// Tests the clock behind GetLocalTime and winapi_local_tm, which winapi_fix_local_time can fix and
// winapi_advance_local_time can move. The fixed time outlives the call that sets it, so the
// fixture hands the clock back to real time after each test. Most tests fix a time, perhaps
// advance it, and compare readings field by field; one compares the real clock's two readings with
// each other.
class LocalClock : public testing::Test {
protected:
    void TearDown() override { winapi_fix_local_time(nullptr); }

    static SYSTEMTIME reading() {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        return now;
    }
};

// Leaves the day of the week to the callers. The failures point at lines in this helper, so
// `reason` tells which call they came from.
void expectTime(const SYSTEMTIME& s, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                WORD millisecond, const char* reason) {
    EXPECT_EQ(s.wYear, year) << reason;
    EXPECT_EQ(s.wMonth, month) << reason;
    EXPECT_EQ(s.wDay, day) << reason;
    EXPECT_EQ(s.wHour, hour) << reason;
    EXPECT_EQ(s.wMinute, minute) << reason;
    EXPECT_EQ(s.wSecond, second) << reason;
    EXPECT_EQ(s.wMilliseconds, millisecond) << reason;
}

TEST_F(LocalClock, FixedTimeIsReadBackWithItsDayOfWeek) {
    const SYSTEMTIME fixed{2024, 3, 6 /* wrong on purpose */, 5, 14, 7, 9, 45};
    winapi_fix_local_time(&fixed);
    const SYSTEMTIME now = reading();
    expectTime(now, 2024, 3, 5, 14, 7, 9, 45, "fixed");
    EXPECT_EQ(now.wDayOfWeek, 2) << "the day of the week is worked out, not copied";
    expectTime(reading(), 2024, 3, 5, 14, 7, 9, 45, "a fixed clock does not move by itself");
}

TEST_F(LocalClock, AdvanceMovesAcrossDayMonthAndYear) {
    const SYSTEMTIME fixed{2023, 12, 0, 31, 23, 59, 59, 990};
    winapi_fix_local_time(&fixed);
    winapi_advance_local_time(5);
    expectTime(reading(), 2023, 12, 31, 23, 59, 59, 995, "milliseconds");
    // 995 + 5 makes 1000 milliseconds, which carries through second, minute, hour, day and month
    // into the year.
    winapi_advance_local_time(5);
    const SYSTEMTIME next = reading();
    expectTime(next, 2024, 1, 1, 0, 0, 0, 0, "into the next year");
    EXPECT_EQ(next.wDayOfWeek, 1) << "1 January 2024 was a Monday";
    // The step is a 32-bit count of milliseconds and 59 days are 5097600000, more than it can
    // hold, so the clock moves one day at a time: 31 days to 1 February, 28 more to the 29th.
    for (int day = 0; day < 59; ++day) winapi_advance_local_time(86400000u);
    expectTime(reading(), 2024, 2, 29, 0, 0, 0, 0, "into the leap day");
    // 4294967295 ms are 49 days, 17:02:47.295. From 29 February, 1 day leads to 1 March, 31 more
    // to 1 April and the last 17 to 18 April.
    winapi_advance_local_time(0xFFFFFFFFu);
    expectTime(reading(), 2024, 4, 18, 17, 2, 47, 295, "the largest single step, about 49.7 days");
}

TEST_F(LocalClock, InvalidFixLeavesTheClockAsItWas) {
    const SYSTEMTIME fixed{2024, 3, 0, 5, 14, 7, 9, 45};
    winapi_fix_local_time(&fixed);
    const SYSTEMTIME invalid{2024, 13, 0, 5, 14, 7, 9, 45};
    // Unlike null, which returns to the real clock, an invalid time changes nothing and the
    // earlier fix stays in force.
    winapi_fix_local_time(&invalid);
    expectTime(reading(), 2024, 3, 5, 14, 7, 9, 45, "month 13 refused");
}

TEST_F(LocalClock, CRuntimeReadingComesFromTheSameClock) {
    const SYSTEMTIME fixed{2024, 3, 0, 5, 14, 7, 9, 45};
    winapi_fix_local_time(&fixed);
    winapi_advance_local_time(1000);
    std::tm calendar{};
    winapi_local_tm(&calendar);
    EXPECT_EQ(calendar.tm_year, 124);
    EXPECT_EQ(calendar.tm_mon, 2) << "months count from 0";
    EXPECT_EQ(calendar.tm_mday, 5);
    EXPECT_EQ(calendar.tm_hour, 14);
    EXPECT_EQ(calendar.tm_min, 7);
    EXPECT_EQ(calendar.tm_sec, 10) << "the advance shows here too";
    EXPECT_EQ(calendar.tm_wday, 2);
    EXPECT_EQ(calendar.tm_yday, 31 + 29 + 4) << "days since 1 January";
    EXPECT_EQ(calendar.tm_isdst, 0);
}

// The real clock cannot be pinned down; its readings must be valid times
// and agree with the C runtime to within a few seconds.
TEST_F(LocalClock, RealClockAgreesWithTheCRuntime) {
    // Fixing the clock first gives the null call a fixed time to undo.
    const SYSTEMTIME fixed{2024, 3, 0, 5, 14, 7, 9, 45};
    winapi_fix_local_time(&fixed);
    winapi_fix_local_time(nullptr);
    winapi_advance_local_time(3600000u);  // no effect on the real clock

    const SYSTEMTIME now = reading();
    FILETIME f{};
    ASSERT_TRUE(SystemTimeToFileTime(&now, &f)) << "the reading is a valid calendar time";
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&f, &back));
    EXPECT_EQ(now.wDayOfWeek, back.wDayOfWeek);

    std::tm local{};
    winapi_local_tm(&local);
    // tm counts years from 1900 and months from 0. Its seconds may reach 60 for a leap second,
    // which SystemTimeToFileTime refuses, so they are held at 59.
    const SYSTEMTIME fromTm{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1), 0,
                            static_cast<WORD>(local.tm_mday), static_cast<WORD>(local.tm_hour),
                            static_cast<WORD>(local.tm_min), static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec),
                            0};
    FILETIME g{};
    ASSERT_TRUE(SystemTimeToFileTime(&fromTm, &g));
    const uint64_t a = (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    const uint64_t b = (static_cast<uint64_t>(g.dwHighDateTime) << 32) | g.dwLowDateTime;
    // The counts are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge number.
    const uint64_t apart = a > b ? a - b : b - a;
    // Five seconds in ticks. The tm reading has no milliseconds and is taken a little later, so
    // the two need not be equal.
    EXPECT_LT(apart, 5ull * 10000000ull) << "the two readings are seconds apart at most";
}

// There is no result to check; the test passes if both calls return.
TEST_F(LocalClock, NullOutputsAreIgnored) {
    GetLocalTime(nullptr);
    winapi_local_tm(nullptr);
}

}  // namespace
