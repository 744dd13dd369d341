// The demo's summary: what it counts from the slots it is given, per
// automatic, and the table it prints.
#include "panelhost/app/demo_summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace panelhost::app {
namespace {

struct Event {
    int64_t atMs;
    int32_t device, slot;
    std::string value;
};

// Two automatics: A on recorder 101 (transport slot 3), studio 201:10, flag
// 301:1; B on recorder 102, studio 201:20, flag 302:1. B's studio slot is
// A's in the "shared" case below.
std::vector<DemoSummary::Watched> twoAutomatics(bool shareStudio = false) {
    return {
        {"A", DemoSummary::Place{101, 3}, DemoSummary::Place{201, 10}, DemoSummary::Place{301, 1}},
        {"B", DemoSummary::Place{102, 3}, DemoSummary::Place{201, shareStudio ? 10 : 20}, DemoSummary::Place{302, 1}},
    };
}

struct Expected {
    int clips;
    int64_t onAirMs;
    std::string reports;
};

struct Case {
    const char* why;
    bool shareStudio;
    std::vector<Event> events;
    int64_t endMs;
    Expected a, b;
};

TEST(DemoSummary, CountsEachAutomaticFromItsOwnSlots) {
    const std::vector<Case> cases = {
        {"a publish that repeats record is the same clip; a record after a stop is a new one", false,
         {{0, 101, 3, "stopped"}, {10, 101, 3, "record"}, {20, 101, 3, "record"}, {30, 101, 3, "stopped"},
          {40, 101, 3, "record"}},
         50, {2, 0, "none"}, {0, 0, "none"}},
        {"another recorder's transport and another slot of the recorder count for neither", false,
         {{10, 103, 3, "record"}, {10, 101, 4, "record"}, {20, 102, 3, "record"}},
         30, {0, 0, "none"}, {1, 0, "none"}},
        {"on air is 2 or 3; going from 2 to 3 keeps the time running, 1 ends it", false,
         {{1000, 201, 10, "1"}, {10000, 201, 10, "2"}, {60000, 201, 10, "3"}, {120000, 201, 10, "1"},
          {130000, 201, 10, "0"}},
         200000, {0, 110000, "none"}, {0, 0, "none"}},
        {"a studio still on air at the end counts up to the end; two spells add up", false,
         {{0, 201, 20, "2"}, {5000, 201, 20, "1"}, {8000, 201, 20, "3"}},
         10000, {0, 0, "none"}, {0, 7000, "none"}},
        {"every write of a code counts, repeated or not, in the codes' numeric order; a cleared flag is none",
         false,
         {{0, 301, 1, "0"}, {1, 301, 1, "10"}, {2, 301, 1, "7"}, {3, 301, 1, "0"}, {4, 301, 1, ""},
          {5, 302, 1, "1"}},
         10, {0, 0, "0 x2, 7 x1, 10 x1"}, {0, 0, "1 x1"}},
        {"a text that is no number sorts after the codes", false,
         {{0, 301, 1, "x"}, {1, 301, 1, "3"}},
         10, {0, 0, "3 x1, x x1"}, {0, 0, "none"}},
        {"a studio slot two automatics share counts for both", true,
         {{0, 201, 10, "2"}, {4000, 201, 10, "1"}},
         9000, {0, 4000, "none"}, {0, 4000, "none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int64_t now = 0;
        DemoSummary summary(twoAutomatics(c.shareStudio), [&now] { return now; });
        for (const Event& event : c.events) {
            now = event.atMs;
            summary.onSlotChanged(event.device, event.slot, event.value);
        }
        now = c.endMs;
        const std::vector<DemoSummary::Row> rows = summary.rows();
        ASSERT_EQ(rows.size(), 2u);
        const Expected* expected[] = {&c.a, &c.b};
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(rows[i].composite, i == 0 ? "A" : "B");
            EXPECT_EQ(rows[i].clips, expected[i]->clips) << rows[i].composite;
            EXPECT_EQ(rows[i].onAirMs, expected[i]->onAirMs) << rows[i].composite;
            EXPECT_EQ(reportsText(rows[i].reports), expected[i]->reports) << rows[i].composite;
        }
    }
}

TEST(DemoSummary, SlotsTheFacilityLacksCountNothing) {
    int64_t now = 0;
    DemoSummary summary({{"lonely", std::nullopt, std::nullopt, std::nullopt}}, [&now] { return now; });
    summary.onSlotChanged(0, 0, "record");
    summary.onSlotChanged(0, 0, "2");
    now = 5000;
    const std::vector<DemoSummary::Row> rows = summary.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clips, 0);
    EXPECT_EQ(rows[0].onAirMs, 0);
    EXPECT_TRUE(rows[0].reports.empty());
}

TEST(DemoSummary, PrintsOneAlignedRowPerAutomatic) {
    int64_t now = 0;
    DemoSummary summary({{"studio1_rot", DemoSummary::Place{101, 3}, DemoSummary::Place{201, 10},
                          DemoSummary::Place{301, 1}},
                         {"b", std::nullopt, std::nullopt, std::nullopt}},
                        [&now] { return now; });
    summary.onSlotChanged(301, 1, "0");
    summary.onSlotChanged(201, 10, "2");
    summary.onSlotChanged(101, 3, "record");
    now = 90000;
    std::ostringstream out;
    summary.print(out);
    EXPECT_EQ(out.str(),
              "  automatic    clips recorded  time on air  reports by code\n"
              "  studio1_rot  1               1m30s        0 x1\n"
              "  b            0               0ms          none\n");
}

}  // namespace
}  // namespace panelhost::app
