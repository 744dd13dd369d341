// Durations as scenarios write them.
#include "panelhost/scenario/duration_text.h"

#include <gtest/gtest.h>

namespace panelhost::scenario {
namespace {

TEST(ParseDuration, ReadsUnitsFractionsAndSums) {
    struct Case {
        const char* text;
        int64_t ms;
        const char* why;
    };
    const Case cases[] = {
        {"0s", 0, "zero is a duration"},
        {"500ms", 500, "milliseconds"},
        {"2s", 2000, "seconds"},
        {"1.5s", 1500, "a fraction that comes to whole milliseconds"},
        {"0.001s", 1, "the smallest step"},
        {"10.5s", 10500, "the 21st retry comes 10.5 s after the request"},
        {"1m30s", 90000, "pieces add up"},
        {"2min", 120000, "min is minutes too"},
        {"1h", 3600000, "hours"},
        {"30s500ms", 30500, "any units in any order add up"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDuration(c.text), std::optional<int64_t>(c.ms)) << c.text << ": " << c.why;
}

TEST(ParseDuration, RefusesWhatIsNoDuration) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"", "nothing"},
        {"2", "a number without a unit is ambiguous"},
        {"s", "a unit without a number"},
        {"-1s", "time never goes back"},
        {"0.0001s", "less than a millisecond"},
        {"1.5ms", "a fraction of a millisecond"},
        {"2 s", "a blank inside"},
        {"2sec", "an unknown unit"},
        {"1.2.3s", "two decimal points"},
        {"101d", "no unit d"},
        {"2401h", "longer than 100 days"},
        {"99999999999999999999999s", "digits beyond 64 bits"},
    };
    for (const Case& c : cases) EXPECT_FALSE(parseDuration(c.text).has_value()) << c.text << ": " << c.why;
}

TEST(FormatDuration, WritesWhatParseDurationReadsBack) {
    for (const int64_t ms : {0LL, 1LL, 750LL, 1000LL, 2500LL, 10500LL, 60000LL, 90250LL, 3600000LL, 3723004LL}) {
        const std::string text = formatDuration(ms);
        EXPECT_EQ(parseDuration(text), std::optional<int64_t>(ms)) << text;
    }
    EXPECT_EQ(formatDuration(2500), "2.5s");
    EXPECT_EQ(formatDuration(90000), "1m30s");
}

}  // namespace
}  // namespace panelhost::scenario
