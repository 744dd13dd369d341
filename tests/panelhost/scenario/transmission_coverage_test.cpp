// A transmission's coverage from samples: since when on air and recording,
// the clips, and each gap with its cause, named better once the automatic
// reports why (a code left from before the transmission only once it
// stands); a new transmission starts afresh.
#include "panelhost/scenario/transmission_coverage.h"

#include <gtest/gtest.h>

namespace panelhost::scenario {
namespace {

// Sets the four fields that decide how an on-air sample is judged; linkUp and newClip keep their
// defaults and are changed afterwards by the cases that need them. The flag's default "0" does not
// mean that all is recorded: with recording false, the sample still opens a gap.
CoverageSample onAir(bool recording, const std::string& clip = "", const std::string& flag = "0") {
    CoverageSample sample;
    sample.onAir = true;
    sample.recording = recording;
    sample.clip = clip;
    sample.flag = flag;
    return sample;
}

TEST(TransmissionCoverage, ACodeLeftFromBeforeIsNoCauseOfTheFirstGapUnlessItStands) {
    TransmissionCoverage coverage;
    coverage.observe(0, "t0", onAir(false, "", "3"));
    coverage.observe(200, "t1", onAir(true, "A", "0"));
    EXPECT_EQ(coverage.report().gaps.at(0).cause, "the start of recording");
    TransmissionCoverage stuck;
    stuck.observe(0, "t0", CoverageSample{});
    stuck.observe(100, "t1", onAir(false, "", "3"));
    // The time counts from the first on-air sample, at 100. One millisecond short of kStaleFlagMs
    // the code is still disregarded; at exactly kStaleFlagMs it counts, and the gap already open
    // is renamed instead of a second one being added.
    stuck.observe(100 + TransmissionCoverage::kStaleFlagMs - 1, "t2", onAir(false, "", "3"));
    EXPECT_EQ(stuck.report().gaps.at(0).cause, "the start of recording");
    stuck.observe(100 + TransmissionCoverage::kStaleFlagMs, "t3", onAir(false, "", "3"));
    EXPECT_EQ(stuck.report().gaps.at(0).cause, "a failure (status 3)") << "it stands: it is why";
}

TEST(TransmissionCoverage, NamesEveryGapOfATransmissionWithItsCause) {
    TransmissionCoverage coverage;
    EXPECT_FALSE(coverage.observe(36000000, "10:00:00", CoverageSample{}));
    EXPECT_EQ(TransmissionCoverage::line(coverage.report()), "never on air");
    EXPECT_TRUE(coverage.observe(36001000, "10:00:01", onAir(false)));
    coverage.observe(36002000, "10:00:02", onAir(true, "A"));
    CoverageSample newClip = onAir(false, "A");
    newClip.newClip = true;
    coverage.observe(36060000, "10:01:00", newClip);
    // The same sample goes in again with newClip still set. Recording into clip B ends the restart
    // gap, so it runs from 10:01:00 to 10:01:01.
    newClip.recording = true;
    newClip.clip = "B";
    coverage.observe(36061000, "10:01:01", newClip);
    coverage.observe(36120000, "10:02:00", onAir(false, "B"));
    // Status 8 comes five seconds into a gap that opened without a code. The gap keeps its start
    // of 10:02:00 and only its cause changes, which is why the report has four gaps and not five.
    coverage.observe(36125000, "10:02:05", onAir(false, "B", "8"));  // the automatic says why
    CoverageSample lost = onAir(false, "B");
    lost.linkUp = false;
    coverage.observe(36130000, "10:02:10", onAir(true, "C"));
    coverage.observe(36180000, "10:03:00", lost);
    EXPECT_FALSE(coverage.observe(36181000, "10:03:01", lost)) << "nothing new";

    const TransmissionCoverage::Report& report = coverage.report();
    EXPECT_TRUE(report.onAir);
    EXPECT_EQ(report.onAirSince, "10:00:01");
    EXPECT_EQ(report.clips, (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(report.gaps.size(), 4u);
    const char* const causes[] = {"the start of recording", "the restart of a new clip", "a failure (status 8)",
                                  "the link to the deck was lost"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(report.gaps[i].cause, causes[i]) << i;
    EXPECT_EQ(report.gaps[1].from, "10:01:00");
    EXPECT_EQ(report.gaps[1].to, "10:01:01");
    EXPECT_EQ(report.gaps[3].to, "") << "it lasts";
    EXPECT_EQ(TransmissionCoverage::line(report),
              "on air since 10:00:01; recorded in A, B, C; 4 gaps: 10:00:01 to 10:00:02, the start of recording; "
              "10:01:00 to 10:01:01, the restart of a new clip; 10:02:00 to 10:02:10, a failure (status 8); "
              "10:03:00 to now, the link to the deck was lost");

    // Going off air closes the gap left open since 10:03:00, and its end equals onAirUntil.
    coverage.observe(36240000, "10:04:00", CoverageSample{});
    EXPECT_EQ(coverage.report().onAirUntil, "10:04:00");
    EXPECT_EQ(coverage.report().gaps.back().to, "10:04:00") << "the gap ends with the transmission";
    // Here the first on-air sample already records, so no start gap opens. Clips A to C and the
    // four gaps are gone from the line, which shows that nothing carries over from the earlier
    // transmission.
    coverage.observe(36300000, "10:05:00", onAir(true, "D"));
    EXPECT_EQ(TransmissionCoverage::line(coverage.report()), "on air since 10:05:00; recorded in D; recording since "
                                                             "10:05:00; no gap");
}

}  // namespace
}  // namespace panelhost::scenario
