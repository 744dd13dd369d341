// The runner against the real plug-in and the example facility: what a
// failing expectation, an impossible step and an unusable plug-in or
// facility each give, and that runs start afresh and leave no logs behind.
#include "panelhost/scenario/scenario_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"

namespace panelhost::scenario {
namespace {

namespace fs = std::filesystem;

struct Ran {
    ScenarioResult result;
    std::string out;
    std::string err;
};

Ran run(const std::string& text, RunnerOptions options = {}) {
    if (options.pluginPath.empty()) options.pluginPath = DECKCUE_PLUGIN_PATH;
    if (options.defaultFacility.empty()) options.defaultFacility = exampleFacilityDir();
    std::ostringstream out;
    std::ostringstream err;
    ScenarioRunner runner(options, out, err);
    Ran ran;
    ran.result = runner.run(parseScenario(text, "t.scenario", ""));
    ran.out = out.str();
    ran.err = err.str();
    return ran;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ScenarioRunner, AFalseExpectationNamesItsLineWhatWasExpectedAndWhatWasFound) {
    const Ran ran = run(
        "load\n"
        "instance studio1_rot\n"
        "expect slot rot_error_flag is 5\n"
        "expect last log ends No such line\n"
        "expect slot rot_error_flag is 0\n");
    EXPECT_EQ(ran.result.status, failed);
    EXPECT_EQ(ran.result.expectations, 3);  // a failure does not end the run
    EXPECT_EQ(ran.result.failures, 2);
    EXPECT_TRUE(holds(ran.err, "t.scenario:3: expectation does not hold: expect slot rot_error_flag is 5"));
    EXPECT_TRUE(holds(ran.err, "  expected: slot 301:1 (rot_error_flag) is \"5\"\n  found:    \"0\"\n"));
    EXPECT_TRUE(holds(ran.err, "t.scenario:4: "));
    EXPECT_TRUE(holds(ran.err, "found:    \"05/03/2024 09:00:00.000 Composite instance name is studio1_rot\""));
    EXPECT_TRUE(holds(ran.err, "FAIL t.scenario: 2 of 3 expectations did not hold"));
    EXPECT_FALSE(holds(ran.out, "PASS"));
}

TEST(ScenarioRunner, EveryKindOfListExpectationSaysWhatItFound) {
    struct Case {
        const char* line;
        const char* found;
        const char* why;
    };
    const Case cases[] = {
        {"expect sent count 2 starts IR 101", "found:    3 commands sent", "a count gives the number found"},
        {"expect not sent starts IR 101", "found:    3 commands sent, the first \"IR 101 1 17\"",
         "\"not\" names the first offender"},
        {"expect state is MajorError", "found:    none among 0 states reported", "an empty list says so"},
        // The studio's polled value lights its indicator last.
        {"expect last sent is AS", "found:    \"TP 'statesheet=alarm_ok' '1' 'St_Stat_01'\"", "last shows the last item"},
    };
    for (const Case& c : cases) {
        const Ran ran = run(std::string("load\ninstance studio1_rot\n") + c.line + "\n");
        EXPECT_EQ(ran.result.failures, 1) << c.line;
        EXPECT_TRUE(holds(ran.err, c.found)) << c.why << "\n" << ran.err;
    }
}

TEST(ScenarioRunner, MarksBoundWhatListExpectationsLookAt) {
    const Ran ran = run(
        "load\n"
        "expect sent count 2\n"                       // PS and ET 1
        "mark\n"
        "expect sent count 0\n"
        "expect log count 0\n"
        "instance studio1_rot\n"
        "expect not sent starts PS\n"
        "expect log count 1 contains Composite instance name is studio1_rot\n"
        "expect not log contains Log opened\n"       // before the mark
        "expect no host errors\n");
    EXPECT_EQ(ran.result.status, allHeld) << ran.err;
    EXPECT_EQ(ran.result.expectations, 7);
    EXPECT_TRUE(holds(ran.out, "PASS t.scenario (1 run, 7 expectations)"));
}

TEST(ScenarioRunner, EachRunStartsAfreshInItsOwnCopyOfTheFacility) {
    const Ran ran = run(
        "run first\n"
        "load\n"
        "instance studio1_rot\n"
        "at 1m\n"
        "run second\n"
        "load\n"
        "expect log count 1\n"                       // only its own "Log opened"
        "expect not sent starts IR\n"
        "expect slot rot_error_flag empty\n");       // nothing written in this host yet
    EXPECT_EQ(ran.result.status, allHeld) << ran.err;
}

TEST(ScenarioRunner, TheScratchCopyGoesAndTheSourceGathersNoLog) {
    RunnerOptions options;
    options.narrate = true;
    const Ran ran = run("load\ninstance studio1_rot\n", options);
    ASSERT_EQ(ran.result.status, allHeld) << ran.err;
    const std::string marker = "  facility: ";
    const size_t at = ran.out.find(marker);
    ASSERT_NE(at, std::string::npos) << ran.out;
    const std::string copy = ran.out.substr(at + marker.size(), ran.out.find(" (a scratch copy", at) - at - marker.size());
    EXPECT_FALSE(fs::exists(copy)) << copy;
    EXPECT_FALSE(fs::exists(fs::path(exampleFacilityDir()) / "logs" / "Deckcue" / "Deckcue.log"));
    // The narration shows what the automatic did, stamped with facility time.
    EXPECT_TRUE(holds(ran.out, "09:00:00.000  log       | 05/03/2024 09:00:00.000 Log opened"));
    EXPECT_TRUE(holds(ran.out, "automatic registers for slots 1-17 of device 101"));
}

TEST(ScenarioRunner, AStepThatCannotBeCarriedOutEndsTheRun) {
    const Ran ran = run("instance studio1_rot\nexpect no host errors\n");
    EXPECT_EQ(ran.result.status, failed);
    EXPECT_EQ(ran.result.expectations, 0);
    EXPECT_TRUE(holds(ran.err, "t.scenario:1: no automatic is loaded to send a parent message to"));
    EXPECT_TRUE(holds(ran.err, "(a step could not be carried out)"));
}

TEST(ScenarioRunner, ASlotThatCannotBeNamedIsAStepError) {
    const struct {
        const char* scenario;
        const char* message;
        const char* reason;
    } cases[] = {
        {"load\nexpect slot nowhere_1 is 0\n", "t.scenario:2: the facility has no instance nowhere_1",
         "an instance the facility does not know"},
        {"load\nexpect slot rot_error_msg+2147483647 is 0\n", "t.scenario:2: there is no slot 2147483649 of device 301",
         "rot_error_msg is 301+2: the sum passes the 32-bit range and must be named as asked, not wrapped"},
    };
    for (const auto& row : cases) {
        const Ran ran = run(row.scenario);
        EXPECT_EQ(ran.result.status, failed) << row.reason;
        EXPECT_TRUE(holds(ran.err, row.message)) << row.reason << "\n" << ran.err;
    }
}

TEST(ScenarioRunner, APlugInThatCannotBeLoadedMakesTheScenarioUnrunnable) {
    RunnerOptions options;
    options.pluginPath = "/nonexistent/deckcue.so";
    const Ran ran = run("load\nexpect no host errors\n", options);
    EXPECT_EQ(ran.result.status, notRunnable);
    EXPECT_TRUE(holds(ran.err, "t.scenario:1: cannot load plug-in /nonexistent/deckcue.so")) << ran.err;
}

TEST(ScenarioRunner, AFacilityThatCannotBeUsedMakesTheScenarioUnrunnable) {
    RunnerOptions options;
    options.defaultFacility = "/nonexistent/facility";
    const Ran ran = run("load\n", options);
    EXPECT_EQ(ran.result.status, notRunnable);
    EXPECT_TRUE(holds(ran.err, "the facility folder /nonexistent/facility does not exist")) << ran.err;

    const Ran missingFile = run("facility-file config/instances.xml /nonexistent/instances.xml\nload\n");
    EXPECT_EQ(missingFile.result.status, notRunnable);
    EXPECT_TRUE(holds(missingFile.err, "cannot put /nonexistent/instances.xml into the facility")) << missingFile.err;
}

}  // namespace
}  // namespace panelhost::scenario
