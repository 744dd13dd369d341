// Explorations on the built plug-in: a breach provoked with a bound the
// automatic cannot meet, written as a scenario that the scenario runner
// runs to the same place; the same findings whatever the number of
// workers; the random phase the same for a seed; and a plug-in that cannot
// be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "panelhost/explore/explore_run.h"
#include "panelhost/explore/random_phase.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/scenario_runner.h"
#include "tests/testkit/scratch.h"

namespace panelhost::explore {
namespace {

ExploreSettings settingsFor(const std::string& replayDir) {
    ExploreSettings settings;
    settings.pluginPath = DECKCUE_PLUGIN_PATH;
    settings.facilityDir = exampleFacilityDir();
    settings.replayDir = replayDir;
    settings.command = "panelhost explore";
    return settings;
}

// Shorter than the simulated recorder's 200 ms from a record command to
// "record": every transmission breaks it.
soak::InvariantBounds tightBounds() {
    soak::InvariantBounds bounds;
    bounds.graceMs = 100;
    return bounds;
}

// What must not depend on how many workers share the work.
std::string findingsOf(const PhaseTally& tally) {
    std::ostringstream text;
    text << tally.sequences << " " << tally.run << " " << tally.pruned << " " << tally.cutShort << " "
         << tally.inherited << " " << tally.failed << " " << tally.moments << "\n";
    for (const auto& [promise, count] : tally.breaching) text << promise << ": " << count << "\n";
    for (const auto& [promise, f] : tally.first) text << f.length << " " << f.index << " " << f.message << "\n";
    return text.str();
}

TEST(Exploration, WritesTheFirstBreakingSequenceAsAScenarioThatReplaysToTheBreach) {
    scratch::Folder folder;
    ExploreSettings settings = settingsFor(folder.path());
    settings.longest = 1;
    settings.bounds = tightBounds();
    const ExploreResult result = runExploration(settings);

    ASSERT_EQ(result.outcome, ExploreResult::Outcome::breached) << result.problem;
    EXPECT_EQ(result.exhaustive.sequences, 19u);
    ASSERT_EQ(result.replays.size(), 1u) << "one promise broken";
    const Replay& replay = result.replays.front();
    EXPECT_EQ(replay.phase, "exhaustive");
    EXPECT_EQ(replay.sequence, "studio 2") << "the first sequence that asks for a recording";
    EXPECT_EQ(replay.finding.atMs, 2101);
    EXPECT_EQ(replay.problem, "");
    ASSERT_EQ(replay.path, folder / "explore-1-letters-2.scenario");
    EXPECT_TRUE(folder.exists("explore-1-letters-2.instances.xml"));
    EXPECT_FALSE(std::filesystem::exists(result.scratchDir)) << "the scratch facility is gone";

    const std::string text = folder.read("explore-1-letters-2.scenario");
    EXPECT_NE(text.find("(studio 2)"), std::string::npos) << "the sequence in its first comment\n" << text;
    EXPECT_NE(text.find("at 2s\nstudio 2\nat 2.101s\nsay \"[studio1_rot]"), std::string::npos) << text;

    // As panelhost scenario runs it: every expectation of where the
    // automatic stood at the breach holds.
    session::RunnerOptions options;
    options.pluginPath = DECKCUE_PLUGIN_PATH;
    options.defaultFacility = exampleFacilityDir();
    std::ostringstream out;
    std::ostringstream err;
    session::ScenarioRunner runner(options, out, err);
    const session::ScenarioResult replayed = runner.run(scenario::readScenarioFile(replay.path));
    EXPECT_EQ(replayed.status, session::allHeld) << err.str() << "\n" << text;
    EXPECT_GE(replayed.expectations, 7) << "the error outputs, the studio and the recorder";
}

TEST(Exploration, FindsTheSameWithOneWorkerAsWithThree) {
    scratch::Folder folder;
    ExploreSettings settings = settingsFor(folder.path());
    settings.longest = 3;
    // Breaches to share out, and sequences extending those that broke
    // before their last letter ("studio 2, wait 11s").
    settings.bounds = tightBounds();
    settings.workers = 1;
    const ExploreResult alone = runExploration(settings);
    settings.workers = 3;
    const ExploreResult shared = runExploration(settings);
    ASSERT_EQ(alone.outcome, ExploreResult::Outcome::breached) << alone.problem;
    EXPECT_EQ(shared.workers, 3);
    EXPECT_GT(alone.exhaustive.inherited, 0u) << "sequences that extend an early breach";
    EXPECT_GT(alone.exhaustive.pruned, 0u);
    EXPECT_EQ(findingsOf(shared.exhaustive), findingsOf(alone.exhaustive));
    EXPECT_EQ(shared.exhaustive.sequences, 6175u);
}

TEST(RandomPhase, DrawsTheSameSequencesForASeedWhateverRanBefore) {
    const Sequence first = randomSequence(3, 5, 50);
    EXPECT_EQ(first.size(), 50u);
    EXPECT_EQ(randomSequence(3, 5, 50), first);
    EXPECT_NE(randomSequence(3, 6, 50), first) << "another index";
    EXPECT_NE(randomSequence(4, 5, 50), first) << "another seed";
    std::set<Letter> letters;
    for (uint64_t index = 0; index < 20; ++index) {
        for (const Letter letter : randomSequence(1, index, 50)) letters.insert(letter);
    }
    EXPECT_EQ(letters.size(), alphabetSize) << "every letter comes up";
}

TEST(RandomPhase, FindsTheSameForASeedWhateverTheWorkers) {
    scratch::Folder folder;
    ExploreSettings settings = settingsFor(folder.path());
    settings.longest = 0;
    settings.randomUpTo = 24;
    settings.bounds = tightBounds();
    settings.seed = 5;
    settings.workers = 1;
    const ExploreResult alone = runExploration(settings);
    settings.workers = 2;
    const ExploreResult shared = runExploration(settings);
    ASSERT_TRUE(alone.randomRan);
    EXPECT_EQ(alone.random.sequences, 24u);
    EXPECT_EQ(findingsOf(shared.random), findingsOf(alone.random));
    ASSERT_FALSE(alone.replays.empty());
    const Replay& replay = alone.replays.front();
    EXPECT_EQ(replay.phase, "random");
    EXPECT_EQ(replay.finding.length, 50u);
    EXPECT_LT(replay.letters, 50u) << "shrunk for its replay: " << replay.sequence;
    EXPECT_EQ(replay.problem, "");
    EXPECT_TRUE(folder.exists("explore-random-seed5-" + std::to_string(replay.finding.index) + ".scenario"));
}

TEST(Exploration, SaysWhyAPlugInCannotBeUsed) {
    scratch::Folder folder;
    ExploreSettings settings = settingsFor(folder.path());
    settings.pluginPath = folder / "missing.so";
    const ExploreResult result = runExploration(settings);
    EXPECT_EQ(result.outcome, ExploreResult::Outcome::notRunnable);
    EXPECT_NE(result.problem.find("missing.so"), std::string::npos) << result.problem;
}

}  // namespace
}  // namespace panelhost::explore
