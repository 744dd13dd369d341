// What the real-deck driver decides without a deck: the waits before it
// tries a lost deck again, and the clip names and stems a deck can take.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "panelhost/facility/clip_name_rules.h"
#include "panelhost/facility/retry_schedule.h"

namespace panelhost_test {
namespace {

using panelhost::RetrySchedule;

TEST(RetryScheduleTest, DoublesToTheLongestShortenedByItsJitterAndStartsAgainWhenReset) {
    RetrySchedule plain(1000, 3000, 0, 7);
    EXPECT_EQ((std::vector<int64_t>{plain.nextWaitMs(), plain.nextWaitMs(), plain.nextWaitMs(), plain.nextWaitMs()}),
              (std::vector<int64_t>{1000, 2000, 3000, 3000}));
    plain.reset();
    EXPECT_EQ(plain.nextWaitMs(), 1000);

    std::set<int64_t> seen;
    RetrySchedule jittered(1000, 3000, 20, 7);
    jittered.nextWaitMs();
    jittered.nextWaitMs();
    for (int i = 0; i < 200; ++i) {
        const int64_t wait = jittered.nextWaitMs();
        EXPECT_GE(wait, 2400);
        EXPECT_LE(wait, 3000);
        seen.insert(wait);
    }
    EXPECT_GT(seen.size(), 50u) << "spread over the share, not one value";

    // Two decks, two seeds: not in step.
    RetrySchedule one(1000, 3000, 20, 1);
    RetrySchedule other(1000, 3000, 20, 2);
    int same = 0;
    for (int i = 0; i < 20; ++i) same += one.nextWaitMs() == other.nextWaitMs();
    EXPECT_LT(same, 5);
    // The same seed, the same waits: runs repeat.
    RetrySchedule again(1000, 3000, 20, 1);
    RetrySchedule twin(1000, 3000, 20, 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(again.nextWaitMs(), twin.nextWaitMs());

    EXPECT_THROW(RetrySchedule(0, 10, 0, 1), std::invalid_argument);
    EXPECT_THROW(RetrySchedule(10, 5, 0, 1), std::invalid_argument);
    EXPECT_THROW(RetrySchedule(10, 50, 51, 1), std::invalid_argument);
}

TEST(ClipNameTest, RefusesWhatADeckCouldNotRecordUnder) {
    struct Row {
        std::string name;
        bool refused;
        const char* why;
    };
    const Row rows[] = {
        {"ZiD_Rot_2024-03-05T09-00-10", false, "the automatic's own names"},
        {"take 1", false, "a blank is part of the name"},
        {"Übertragung", false, "not only ASCII"},
        {"a.b-c_d(e)", false, "punctuation file names hold"},
        {std::string(200, 'x'), false, "as long as a name may be"},
        {"", true, "no name"},
        {"   ", true, "only blanks: the deck would see no name"},
        {"a\r\nstop", true, "a second command"},
        {"a\nstop", true, "a line end alone"},
        {"a\rb", true, "a carriage return alone"},
        {"a\tb", true, "a control character"},
        {std::string("a\0b", 3), true, "a zero byte"},
        {"a slot id: 2", true, "another parameter"},
        {"a:b", true, "any colon: decks differ in how they split"},
        {"a/b", true, "a folder separator"},
        {"a\\b", true, "the other one"},
        {"a*", true, "a wildcard"},
        {"a?", true, "the other wildcard"},
        {"a\"b\"", true, "a quote"},
        {"<a>", true, "angle brackets"},
        {"a|b", true, "a pipe"},
        {std::string(201, 'x'), true, "longer than a deck's file names leave room for"},
        {std::string(5000, 'x'), true, "longer than a line may be"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(!panelhost::clipNameProblem(row.name).empty(), row.refused) << row.why;
    }
}

TEST(ClipNameTest, AStemIsRefusedWhenNoNameMadeFromItCouldGoOut) {
    EXPECT_EQ(panelhost::clipNameStemProblem("ZiD_Rot_"), "");
    EXPECT_EQ(panelhost::clipNameStemProblem(""), "") << "the automatic's default stands in";
    EXPECT_EQ(panelhost::clipNameStemProblem(" "), "") << "a blank stem still makes a name";
    EXPECT_EQ(panelhost::clipNameStemProblem(std::string(181, 's')), "") << "181 and the 19 of the date: 200";
    EXPECT_NE(panelhost::clipNameStemProblem(std::string(182, 's')).find("201 bytes long"), std::string::npos);
    EXPECT_EQ(panelhost::clipNameStemProblem("Studio/2_"),
              "every clip name made from it would be refused: it holds \"/\", which no file name on a deck's disk "
              "may hold (a deck takes the command and records nothing)");
}

}  // namespace
}  // namespace panelhost_test
