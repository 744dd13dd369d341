// A transmission's coverage from samples: since when on air and recording,
// the clips, and each gap with its cause, named better once the automatic
// reports why; a new transmission starts afresh.
#include "panelhost/scenario/transmission_coverage.h"

#include <gtest/gtest.h>

namespace panelhost::scenario {
namespace {

// Plays the samples of a transmission, in time order, into one coverage object and checks the
// report and the line of text made from it. A gap opens when a sample is on air but not recording,
// and closes at the next recording sample or when the transmission ends. The helper builds an
// on-air sample, and the test changes single fields for a new clip or a lost link. The order of
// the calls matters, since each sample is judged against those before it.
CoverageSample onAir(bool recording, const std::string& clip = "", const std::string& flag = "0") {
    CoverageSample sample;
    sample.onAir = true;
    sample.recording = recording;
    sample.clip = clip;
    sample.flag = flag;
    return sample;
}

TEST(TransmissionCoverage, NamesEveryGapOfATransmissionWithItsCause) {
    TransmissionCoverage coverage;
    EXPECT_FALSE(coverage.observe("10:00:00", CoverageSample{}));
    EXPECT_EQ(TransmissionCoverage::line(coverage.report()), "never on air");
    EXPECT_TRUE(coverage.observe("10:00:01", onAir(false)));
    coverage.observe("10:00:02", onAir(true, "A"));
    // While the new clip is being started the sample still carries the old name, A. The name B
    // comes with recording at 10:01:01, which closes the gap opened at 10:01:00.
    CoverageSample newClip = onAir(false, "A");
    newClip.newClip = true;
    coverage.observe("10:01:00", newClip);
    newClip.recording = true;
    newClip.clip = "B";
    coverage.observe("10:01:01", newClip);
    // This opens the third gap with flag 0. The sample at 10:02:05 changes its cause to status 8
    // without opening another gap, so it still runs from 10:02:00 to 10:02:10.
    coverage.observe("10:02:00", onAir(false, "B"));
    coverage.observe("10:02:05", onAir(false, "B", "8"));  // the automatic says why
    CoverageSample lost = onAir(false, "B");
    lost.linkUp = false;
    coverage.observe("10:02:10", onAir(true, "C"));
    coverage.observe("10:03:00", lost);
    EXPECT_FALSE(coverage.observe("10:03:01", lost)) << "nothing new";

    const TransmissionCoverage::Report& report = coverage.report();
    EXPECT_TRUE(report.onAir);
    EXPECT_EQ(report.onAirSince, "10:00:01");
    EXPECT_EQ(report.clips, (std::vector<std::string>{"A", "B", "C"}));
    // Asserted because the loop and the indexes below read up to gaps[3].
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

    coverage.observe("10:04:00", CoverageSample{});
    EXPECT_EQ(coverage.report().onAirUntil, "10:04:00");
    EXPECT_EQ(coverage.report().gaps.back().to, "10:04:00") << "the gap ends with the transmission";
    // Going on air again drops the clips and gaps of the earlier transmission. This one records
    // from its first sample, so it has no gap at its start.
    coverage.observe("10:05:00", onAir(true, "D"));
    EXPECT_EQ(TransmissionCoverage::line(coverage.report()), "on air since 10:05:00; recorded in D; recording since "
                                                             "10:05:00; no gap");
}

}  // namespace
}  // namespace panelhost::scenario
