// The log's own stamp gives the text the general formatter gives for the
// log's format, for every reading that matters at the edges.
#include <gtest/gtest.h>

#include <string>

#include "support/log_file.h"
#include "support/log_stamp.h"
#include "tests/support/support_fixture.h"

namespace {

struct StampCase {
    SYSTEMTIME time;
    const char* expected;
    const char* reason;
};

const StampCase stampCases[] = {
    {{2024, 3, 0, 5, 14, 7, 9, 45}, "05/03/2024 14:07:09.045 ", "every field padded to its width"},
    {{2024, 12, 0, 31, 23, 59, 59, 999}, "31/12/2024 23:59:59.999 ", "the largest value of each field"},
    {{2000, 1, 0, 1, 0, 0, 0, 0}, "01/01/2000 00:00:00.000 ", "zeros written out"},
    {{2024, 2, 0, 29, 12, 0, 0, 100}, "29/02/2024 12:00:00.100 ", "a leap day"},
    {{1601, 1, 0, 1, 0, 0, 0, 1}, "01/01/1601 00:00:00.001 ", "one millisecond after the first count"},
    {{9999, 12, 0, 31, 23, 59, 59, 999}, "31/12/9999 23:59:59.999 ", "the last four-digit year"},
    {{10000, 1, 0, 1, 0, 0, 0, 0}, "01/01/10000 00:00:00.000 ", "a five-digit year put in whole"},
    {{30827, 12, 0, 31, 23, 59, 59, 999}, "31/12/30827 23:59:59.999 ", "the last year there is"},
    {{2024, 3, 6, 5, 14, 7, 9, 45}, "05/03/2024 14:07:09.045 ", "the day of the week plays no part"},
    {{1601, 1, 0, 1, 0, 0, 0, 0}, "", "the count 0 is no time"},
    {{2023, 2, 0, 29, 0, 0, 0, 0}, "", "no 29 February in 2023"},
    {{2024, 13, 0, 1, 0, 0, 0, 0}, "", "month 13"},
    {{2024, 1, 0, 1, 24, 0, 0, 0}, "", "hour 24"},
    {{2024, 1, 0, 1, 0, 0, 0, 1000}, "", "millisecond 1000"},
    {{1600, 12, 0, 31, 23, 59, 59, 999}, "", "before 1601"},
    {{30828, 1, 0, 1, 0, 0, 0, 0}, "", "after 30827"},
};

TEST(LogStamp, WritesEveryFieldAtItsWidthAndNothingForNoTime) {
    for (const StampCase& c : stampCases) {
        const LogStamp stamp(c.time);
        EXPECT_EQ(std::string(stamp.c_str()), c.expected) << c.reason;
        EXPECT_EQ(stamp.length(), std::string(c.expected).size()) << c.reason;
    }
}

class LogStampClock : public SupportTest {};

TEST_F(LogStampClock, NowStampsTheLocalClock) {
    EXPECT_EQ(std::string(LogStamp::now().c_str()), fixedStamp);
    winapi_advance_local_time(86400000u + 1);
    EXPECT_EQ(std::string(LogStamp::now().c_str()), "06/03/2024 14:07:09.046 ");
}

}  // namespace
