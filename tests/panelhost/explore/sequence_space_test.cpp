// The enumeration: every sequence of each length once, shortest first and
// then in the alphabet's order; and the runs of waits it keeps, one for
// each sum, which must carry over to every extension for the pruning of a
// whole branch to lose nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panelhost/explore/sequence_space.h"

namespace panelhost::explore {
namespace {

TEST(SequenceSpace, HasEverySequenceOfALengthOnceInTheAlphabetsOrder) {
    EXPECT_EQ(sequencesOfLength(0), 1u) << "the empty sequence";
    EXPECT_EQ(sequencesOfLength(1), 18u);
    EXPECT_EQ(sequencesOfLength(5), 1889568u);
    EXPECT_EQ(sequencesUpTo(5), 2000719u) << "1 + 18 + 324 + 5832 + 104976 + 1889568";
    EXPECT_THROW(sequencesOfLength(9), std::invalid_argument);

    const size_t length = 3;
    std::set<Sequence> seen;
    Sequence before;
    for (uint64_t index = 0; index < sequencesOfLength(length); ++index) {
        const Sequence sequence = sequenceAt(length, index);
        ASSERT_EQ(sequence.size(), length);
        EXPECT_EQ(indexOf(sequence), index);
        if (index > 0) {
            EXPECT_LT(before, sequence) << "the first letter counts most";
        }
        seen.insert(sequence);
        before = sequence;
    }
    EXPECT_EQ(seen.size(), sequencesOfLength(length)) << "none twice";
    EXPECT_EQ(sequenceAt(2, 0), (Sequence{Letter::studio0, Letter::studio0}));
    EXPECT_EQ(sequenceAt(2, 1), (Sequence{Letter::studio0, Letter::studio1}));
    EXPECT_EQ(sequenceAt(2, 18), (Sequence{Letter::studio1, Letter::studio0}));
    EXPECT_EQ(sequenceAt(2, 323), (Sequence{Letter::newInstance, Letter::newInstance}));
    EXPECT_THROW(sequenceAt(2, 324), std::out_of_range);
}

TEST(WaitRuns, KeepOneRunOfWaitsForEachSum) {
    using L = Letter;
    const struct {
        Sequence sequence;
        bool canonical;
        const char* why;
    } cases[] = {
        {{}, true, "no waits"},
        {{L::studio2, L::linkLost}, true, "no waits"},
        {{L::wait11s}, true, "one wait"},
        {{L::wait50ms, L::wait11s}, true, "short to long"},
        {{L::wait11s, L::wait50ms}, false, "the same sum the other way round"},
        {{L::wait300ms, L::wait300ms}, true, "a wait again"},
        {{L::wait3200ms, L::studio1, L::wait50ms}, true, "waits on either side of a step are runs of their own"},
        {{L::wait3200ms, L::wait50ms, L::studio1}, false, "the run before the step is long to short"},
        {{L::studio1, L::wait2100ms, L::wait300ms, L::wait50ms}, false, "a run at the end"},
        {{L::studio1, L::wait50ms, L::wait300ms, L::wait2100ms}, true, ""},
    };
    const WaitRuns runs(5);
    for (const auto& c : cases) {
        EXPECT_EQ(runs.canonical(c.sequence), c.canonical) << sequenceText(c.sequence) << ": " << c.why;
    }

    // Longer runs: six waits of 50 ms are one of 300 ms.
    const WaitRuns longer(8);
    const Sequence six(6, L::wait50ms);
    EXPECT_FALSE(longer.canonical(six)) << "a shorter run has the same sum";
    EXPECT_TRUE(longer.canonical({L::wait300ms}));
    EXPECT_TRUE(longer.canonical(Sequence(5, L::wait50ms))) << "no shorter run sums to 250 ms";
}

TEST(WaitRuns, LeaveNoExtensionOfARunTheyPrune) {
    const WaitRuns runs(5);
    uint64_t kept = 0;
    for (uint64_t index = 0; index < sequencesOfLength(2); ++index) kept += runs.canonical(sequenceAt(2, index));
    EXPECT_EQ(kept, 324u - 10u) << "of the 25 pairs of waits, the 10 that go from long to short";
    // A prefix pruned prunes every extension, so whole branches go unrun.
    for (uint64_t index = 0; index < sequencesOfLength(3); ++index) {
        const Sequence prefix = sequenceAt(3, index);
        if (runs.canonical(prefix)) continue;
        for (const Letter letter : alphabet()) {
            Sequence longer = prefix;
            longer.push_back(letter);
            ASSERT_FALSE(runs.canonical(longer)) << sequenceText(longer);
        }
    }
}

}  // namespace
}  // namespace panelhost::explore
