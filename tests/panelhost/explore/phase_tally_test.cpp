// What workers send back: tallies and the marks of their sequences, whole
// after the trip as text, merged into the same whatever the split, and
// bytes they did not write refused rather than misread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelhost/explore/exhaustive_phase.h"
#include "panelhost/explore/phase_tally.h"

namespace panelhost::explore {
namespace {

Finding finding(size_t length, uint64_t index, const std::string& promise) {
    Finding f;
    f.length = length;
    f.index = index;
    f.promise = promise;
    f.message = "[studio1_rot] " + promise + ": broken at 2.1s\twith a tab\nand a line end \\ and a backslash";
    f.atMs = 2100;
    return f;
}

TEST(PhaseTally, ComesBackWholeFromItsText) {
    PhaseTally tally;
    tally.sequences = 12;
    tally.run = 7;
    tally.pruned = 4;
    tally.cutShort = 2;
    tally.inherited = 1;
    tally.failed = 1;
    tally.moments = 99;
    tally.runSeconds = 0.25;
    tally.stopped = true;
    tally.found(finding(3, 40, "P1"));
    tally.found(finding(3, 41, "P1"));
    tally.found(finding(2, 7, "P3"));
    tally.firstFailure = "studio 2: the recorder\trefuses";

    const PhaseTally back = decodeTally(encode(tally));
    EXPECT_EQ(encode(back), encode(tally));
    EXPECT_EQ(back.breaching.at("P1"), 2u);
    EXPECT_EQ(back.first.at("P1").index, 40u);
    EXPECT_EQ(back.first.at("P3").message, tally.first.at("P3").message) << "tabs, line ends and backslashes kept";
    EXPECT_EQ(back.firstFailure, tally.firstFailure);
    EXPECT_EQ(back.breachingCount(), 3u);
    EXPECT_EQ(back.firstFinding()->promise, "P3") << "shorter first, whatever the promise";
}

TEST(PhaseTally, MergesToTheFirstOfEachPromiseWhateverTheSplit) {
    PhaseTally one;
    PhaseTally other;
    one.found(finding(4, 9, "P2"));
    other.found(finding(4, 2, "P2"));
    other.found(finding(5, 0, "P4"));
    one.sequences = 3;
    other.sequences = 4;
    PhaseTally both = one;
    both.merge(other);
    PhaseTally reverse = other;
    reverse.merge(one);
    EXPECT_EQ(encode(both), encode(reverse));
    EXPECT_EQ(both.first.at("P2").index, 2u);
    EXPECT_EQ(both.breaching.at("P2"), 2u);
    EXPECT_EQ(both.sequences, 7u);
}

TEST(PhaseTally, RefusesBytesItDidNotWrite) {
    for (const char* bytes : {"", "tally\t1\t2", "tally\tx\t0\t0\t0\t0\t0\t0\t0\t0\n", "hello\n",
                              "tally\t1\t1\t0\t0\t0\t0\t0\t0\t0\nfirst\t1\n"}) {
        EXPECT_THROW(decodeTally(bytes), std::runtime_error) << bytes;
    }
}

TEST(LevelShare, MarksOfEveryWorkerComeBackInIndexOrder) {
    // 18 sequences of one letter, shared by index among 4 workers.
    std::vector<LevelShare> shares(4);
    for (uint64_t index = 0; index < 18; ++index) {
        shares[index % 4].marks.push_back(static_cast<uint8_t>(index % 3));
    }
    std::vector<LevelShare> travelled;
    for (const LevelShare& share : shares) travelled.push_back(decodeShare(encode(share)));
    const std::vector<uint8_t> marks = mergeMarks(1, travelled);
    ASSERT_EQ(marks.size(), 18u);
    for (uint64_t index = 0; index < 18; ++index) EXPECT_EQ(marks[index], index % 3) << index;

    LevelShare bad;
    bad.marks = {openMark, 3};
    EXPECT_THROW(decodeShare(encode(bad)), std::runtime_error) << "no such mark";
    EXPECT_THROW(decodeShare("5\nab"), std::runtime_error) << "cut short";
    EXPECT_THROW(decodeShare("x\n"), std::runtime_error);
    shares[0].marks.push_back(openMark);
    EXPECT_THROW(mergeMarks(1, shares), std::invalid_argument) << "more marks than sequences";
}

}  // namespace
}  // namespace panelhost::explore
