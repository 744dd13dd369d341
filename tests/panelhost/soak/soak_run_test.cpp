// Soaks against the built plug-in: a breach provoked with a bound no
// automatic can meet (checked first thing, before any fault of the day), and its replay run again by the scenario runner, which
// must come where the soak was; a soak stopped on request; a plug-in that
// cannot be loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/scenario_runner.h"
#include "panelhost/soak/soak_run.h"
#include "tests/testkit/scratch.h"

namespace panelhost::soak {
namespace {

SoakSettings settingsFor(const std::string& replayDir) {
    SoakSettings settings;
    settings.pluginPath = DECKCUE_PLUGIN_PATH;
    settings.facilityDir = exampleFacilityDir();
    settings.hours = 6;
    settings.seed = 11;
    settings.automatics = 2;
    settings.replayDir = replayDir;
    settings.command = "panelhost soak --hours 6 --automatics 2 --seed 11";
    return settings;
}

size_t linesStarting(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

TEST(Soak, WritesAReplayOfItsBreachThatTheScenarioRunnerRunsToTheSamePlace) {
    scratch::Folder folder;
    SoakSettings settings = settingsFor(folder.path());
    // Shorter than the simulated recorder's 200 ms from a record command to
    // "record": the first transmission of the day breaks P2 on any automatic.
    settings.bounds.graceMs = 100;
    settings.bounds.startSlackMs = -150;
    const SoakResult result = runFacilitySoak(settings);

    ASSERT_EQ(result.outcome, SoakResult::Outcome::breached) << result.problem;
    ASSERT_TRUE(result.breach);
    EXPECT_EQ(result.breach->invariant, Invariant::onAirRecorded) << result.breach->message;
    EXPECT_NE(result.breach->message.find("seed 11"), std::string::npos) << result.breach->message;
    ASSERT_EQ(result.replayPath, folder / "soak-seed11.scenario");
    EXPECT_TRUE(folder.exists("soak-seed11.instances.xml"));
    EXPECT_FALSE(std::filesystem::exists(result.scratchDir)) << "the soak's scratch facility is gone";

    // Every step the soak took is in it, the automatics' loads, and the
    // breach said where it happened.
    const std::string replay = folder.read("soak-seed11.scenario");
    // (A fault the recorder refused is a comment there, but for an
    // operator's record: its effect, as a transport text.)
    EXPECT_EQ(linesStarting(replay, "studio ") + linesStarting(replay, "fault ") + linesStarting(replay, "# refused"),
              result.studioChanges + result.faults + result.undoSteps + result.refused);
    EXPECT_EQ(linesStarting(replay, "load"), 2u);
    EXPECT_NE(replay.find("instance studio2_rot"), std::string::npos);
    EXPECT_NE(replay.find("say \"[studio"), std::string::npos);

    // Run again as panelhost scenario runs it: every expectation of where
    // the automatics stood at the breach holds.
    session::RunnerOptions options;
    options.pluginPath = DECKCUE_PLUGIN_PATH;
    options.defaultFacility = exampleFacilityDir();
    std::ostringstream out;
    std::ostringstream err;
    session::ScenarioRunner runner(options, out, err);
    const session::ScenarioResult replayed = runner.run(scenario::readScenarioFile(result.replayPath));
    EXPECT_EQ(replayed.status, session::allHeld) << err.str() << "\n" << replay;
    EXPECT_GE(replayed.expectations, 2 * 7) << "the error outputs, studio and recorder of both automatics";
    EXPECT_EQ(replayed.failures, 0) << err.str();
}

TEST(Soak, StopsWhenAskedWithNothingBroken) {
    scratch::Folder folder;
    SoakSettings settings = settingsFor(folder.path());
    int asked = 0;
    settings.stopRequested = [&asked] { return ++asked > 500; };
    const SoakResult result = runFacilitySoak(settings);
    EXPECT_EQ(result.outcome, SoakResult::Outcome::stopped);
    EXPECT_GT(result.facilityMs, 0);
    EXPECT_LT(result.facilityMs, 6 * 3600 * 1000);
    EXPECT_TRUE(result.replayPath.empty());
    EXPECT_FALSE(std::filesystem::exists(result.scratchDir));
}

TEST(Soak, SaysWhyAPlugInCannotBeUsed) {
    scratch::Folder folder;
    SoakSettings settings = settingsFor(folder.path());
    settings.pluginPath = folder / "missing.so";
    const SoakResult result = runFacilitySoak(settings);
    EXPECT_EQ(result.outcome, SoakResult::Outcome::notRunnable);
    EXPECT_NE(result.problem.find("missing.so"), std::string::npos) << result.problem;
}

}  // namespace
}  // namespace panelhost::soak
