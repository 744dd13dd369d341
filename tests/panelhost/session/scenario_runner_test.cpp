// The runner against the real plug-in and the example facility: what a
// failing expectation, an impossible step and an unusable plug-in or
// facility each give, that runs start afresh and leave no logs behind, and
// how windows, number comparisons, the recorder's fields, other panels and
// included files behave in a run.
#include "panelhost/session/scenario_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <variant>

#include "panelhost/core/clock.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scratch_facility.h"
#include "tests/panelhost/session/scenario_run.h"
#include "tests/testkit/scratch.h"

namespace panelhost::session {

using namespace scenario;
namespace {

namespace fs = std::filesystem;

// Two false expectations stand before a true one, so the count of three shows that the run went on
// to its last line. The slot is named both as device and number, 301:1, and by its instance. The
// log line is stamped 09:00:00.000 because no step moves the run's time on from its start.
TEST(ScenarioRunner, AFalseExpectationNamesItsLineWhatWasExpectedAndWhatWasFound) {
    const Ran ran = runScenario(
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

// Each row is false on purpose and runs in a scenario of its own, so one failure is expected per
// row, and the text after "found:" is what the test is about. The numbers depend on what the
// automatic sends when it is given its instance: three commands starting IR 101, of which "IR 101
// 1 17" is the first.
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
        const Ran ran = runScenario(std::string("load\ninstance studio1_rot\n") + c.line + "\n");
        EXPECT_EQ(ran.result.failures, 1) << c.line;
        EXPECT_TRUE(holds(ran.err, c.found)) << c.why << "\n" << ran.err;
    }
}

// A mark hides what came before it from the list expectations, for commands and log lines alike.
// Two commands are counted before it and none straight after; then giving the instance adds one
// matching log line. The seven expectations in the PASS line are the "expect" lines alone, as the
// mark is not counted.
TEST(ScenarioRunner, MarksBoundWhatListExpectationsLookAt) {
    const Ran ran = runScenario(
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

// The second run gives no instance, so an IR command or a value in rot_error_flag could only come
// from the first run, which was given one and ran on to one minute. In the same way, a log shared
// between the two would hold more than the one line the second run expects.
TEST(ScenarioRunner, EachRunStartsAfreshInItsOwnCopyOfTheFacility) {
    const Ran ran = runScenario(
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
    // The path of the scratch copy is read out of the narration, so the test needs narrate.
    options.narrate = true;
    const Ran ran = runScenario("load\ninstance studio1_rot\n", options);
    ASSERT_EQ(ran.result.status, allHeld) << ran.err;
    const std::string marker = "  facility: ";
    const size_t at = ran.out.find(marker);
    ASSERT_NE(at, std::string::npos) << ran.out;
    // Takes the text between the marker and " (a scratch copy". The marker is 12 characters long,
    // so with the marker at 0 and the closing words at 40, the path starts at 12 and is 28
    // characters long. The assertion above keeps a missing marker from being used as a position.
    const std::string copy = ran.out.substr(at + marker.size(), ran.out.find(" (a scratch copy", at) - at - marker.size());
    EXPECT_FALSE(fs::exists(copy)) << copy;
    // The example facility is shared by the tests, so a log left in its folder by anything else
    // fails this check too.
    EXPECT_FALSE(fs::exists(fs::path(exampleFacilityDir()) / "logs" / "Deckcue" / "Deckcue.log"));
    // The narration shows what the automatic did, stamped with facility time.
    EXPECT_TRUE(holds(ran.out, "09:00:00.000  log       | 05/03/2024 09:00:00.000 Log opened"));
    EXPECT_TRUE(holds(ran.out, "automatic registers for slots 1-17 of device 101"));
}

TEST(ScenarioRunner, AStepThatCannotBeCarriedOutEndsTheRun) {
    const Ran ran = runScenario("instance studio1_rot\nexpect no host errors\n");
    EXPECT_EQ(ran.result.status, failed);
    EXPECT_EQ(ran.result.expectations, 0);
    EXPECT_TRUE(holds(ran.err, "t.scenario:1: no automatic is loaded to send a parent message to"));
    EXPECT_TRUE(holds(ran.err, "(a step could not be carried out)"));
}

// In the second row the sum is 2 + 2147483647 = 2147483649. Kept in 32 bits it would wrap to
// -2147483647, and the message would name a slot nobody asked for, so the sum has to be formed in
// a wider type before it is checked and printed.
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
        const Ran ran = runScenario(row.scenario);
        EXPECT_EQ(ran.result.status, failed) << row.reason;
        EXPECT_TRUE(holds(ran.err, row.message)) << row.reason << "\n" << ran.err;
    }
}

TEST(ScenarioRunner, APlugInThatCannotBeLoadedMakesTheScenarioUnrunnable) {
    RunnerOptions options;
    options.pluginPath = "/nonexistent/deckcue.so";
    const Ran ran = runScenario("load\nexpect no host errors\n", options);
    EXPECT_EQ(ran.result.status, notRunnable);
    EXPECT_TRUE(holds(ran.err, "t.scenario:1: cannot load plug-in /nonexistent/deckcue.so")) << ran.err;
}

// Two ways to lack a facility: the default folder itself is missing, or the folder is there but a
// facility-file step names a source that is not. Both have to end as notRunnable, so that a set-up
// problem is not taken for an automatic that misbehaves.
TEST(ScenarioRunner, AFacilityThatCannotBeUsedMakesTheScenarioUnrunnable) {
    RunnerOptions options;
    options.defaultFacility = "/nonexistent/facility";
    const Ran ran = runScenario("load\n", options);
    EXPECT_EQ(ran.result.status, notRunnable);
    EXPECT_TRUE(holds(ran.err, "the facility folder /nonexistent/facility does not exist")) << ran.err;

    const Ran missingFile = runScenario("facility-file config/instances.xml /nonexistent/instances.xml\nload\n");
    EXPECT_EQ(missingFile.result.status, notRunnable);
    EXPECT_TRUE(holds(missingFile.err, "cannot put /nonexistent/instances.xml into the facility")) << missingFile.err;
}

// A facility file that the host cannot read is named as the user's file,
// not as its scratch copy, which is gone when the message is read.
TEST(ScenarioRunner, AMalformedFacilityFileIsNamedAsTheUsersFile) {
    const scratch::Folder dir;
    ASSERT_TRUE(dir.write("broken.xml", "<instances"));
    // The folder is copied first and its instances.xml overwritten afterwards, so the second case
    // has a whole facility with a single broken file. The first case puts the same broken text in
    // through a facility-file step, over the example facility.
    copyFacilityFolder(exampleFacilityDir(), dir / "studio");
    ASSERT_TRUE(dir.write("studio/config/instances.xml", "<instances"));
    const struct {
        std::string setUp;
        std::string named;
    } cases[] = {
        {"facility-file config/instances.xml " + dir / "broken.xml", dir / "broken.xml"},
        {"facility " + dir / "studio", (fs::path(dir / "studio") / "config/instances.xml").string()},
    };
    for (const auto& row : cases) {
        const Ran ran = runScenario(row.setUp + "\nload\n");
        EXPECT_EQ(ran.result.status, notRunnable);
        EXPECT_TRUE(holds(ran.err, "t.scenario: " + row.named + " is not well-formed XML")) << ran.err;
        // The user's files lie in dir, whose path is part of the expected message. This check
        // therefore also relies on that path not containing "panelhost-" itself.
        EXPECT_FALSE(holds(ran.err, "panelhost-")) << ran.err;
    }
}

// On air at 10s; the simulated recorder says "record" 200 ms after the
// record command, and the automatic then reports "Recording".
const char* const onAirAt10s =
    "load\n"
    "instance studio1_rot\n"
    "at 5s\n"
    "studio 1\n"
    "at 10s\n"
    "mark\n"
    "studio 2\n";

// Where the run's time stands after the steps: a last expectation that never
// holds says it in its context, "(at TIME)".
std::string timeAfter(const std::string& steps, Ran& ran) {
    // The run's result goes out through ran, so that the caller can count failures. The flag reads
    // "0" in these runs and can't be "never", so the added line fails at once, without a window
    // that would move the time.
    ran = runScenario(std::string(onAirAt10s) + steps + "expect slot rot_error_flag is never\n");
    const std::string probe = "expect slot rot_error_flag is never  (at ";
    const size_t at = ran.err.find(probe);
    // A probe that is not found gives back the whole error text, which equals no expected time, so
    // the comparison in the test fails and shows what the run said instead.
    if (at == std::string::npos) return "(no probe in: " + ran.err + ")";
    return ran.err.substr(at + probe.size(), ran.err.find(')', at) - at - probe.size());
}

// A window holds at the first moment its expectation does, and the run's
// time stands there; one that never holds leaves the time at its end.
TEST(ScenarioRunner, WithinWaitsUntilTheExpectationHoldsOrItsWindowEnds) {
    struct Case {
        const char* steps;
        bool holds;
        const char* timeAfter;
        const char* why;
    };
    // The times follow from the transmission at 10s and the answer 200 ms later. A window of 200ms
    // ends at 10.2s and holds, one of 100ms ends at 10.1s and does not. The disk still has 14400
    // seconds at 10.2s, 14399 at 11.2s and 14398 at 12.2s, the first value below 14399.
    const Case cases[] = {
        {"expect slot rot_error_msg is Recording within 5s\n", true, "10.2s", "a slot, as soon as it is written"},
        {"expect slot rot_error_flag is 0 within 5s\n", true, "10s", "one that holds already does not wait"},
        {"expect recorder transport is record within 5s\n", true, "10.2s", "the recorder's own words"},
        {"expect not recorder transport is stopped within 5s\n", true, "10.2s", "not: as soon as it no longer is"},
        {"expect timer 3 stopped within 5s\n", true, "10.2s", "a timer: the transport wait ends at the answer"},
        {"expect sent is ET 3 within 1s\n", true, "10.2s", "a list, since the mark"},
        {"expect recorder disk 1 remaining below 14399 within 5s\n", true, "12.2s",
         "a number comparison, over several events (the count-down is once a second from 10.2s)"},
        {"expect slot rot_error_msg is Recording within 5s\nafter 1s\n", true, "11.2s",
         "after counts from where it held"},
        {"expect slot rot_error_msg is Recording within 100ms\n", false, "10.1s", "a window too short: its end"},
        {"expect slot rot_error_msg is Recording within 0s\n", false, "10s", "a window of nothing checks once"},
        {"expect slot rot_error_msg is Recording within 200ms\n", true, "10.2s", "the window's end is in it"},
        {"expect panel HD_Transport text is play within 1m\n", false, "1m10s", "nothing due at the end: still its end"},
    };
    for (const Case& c : cases) {
        Ran ran;
        EXPECT_EQ(timeAfter(c.steps, ran), c.timeAfter) << c.why << "\n" << ran.err;
        EXPECT_EQ(ran.result.failures, c.holds ? 1 : 2) << c.why << "\n" << ran.err;  // the probe fails always
    }
}

// The failing line is number 8, after the seven lines of onAirAt10s. The message gives two times
// that are easily confused: "(at 10s)" is where the window began, while the value found was read
// at its end, 10s + 150ms = 10.15s.
TEST(ScenarioRunner, AWindowThatPassesSaysSoInItsFailure) {
    const Ran ran = runScenario(std::string(onAirAt10s) + "expect slot rot_error_msg is Recording within 150ms\n");
    EXPECT_TRUE(holds(ran.err, "t.scenario:8: expectation does not hold: "
                               "expect slot rot_error_msg is Recording within 150ms  (at 10s)\n"
                               "  expected: slot 301:2 (rot_error_msg) is \"Recording\" at some moment within 150ms "
                               "(from 10s to 10.15s)\n"
                               "  found:    \"\" at 10.15s, the end of the window\n"))
        << ran.err;
}

// Three of the five fail, each for want of a number. "stopped" fails both "below 5" and "not below
// 5", so "not" can't be made by turning round the result of the plain comparison. The empty slot
// fails "above -1", which it would pass if an empty text were read as 0. The first expectation
// also shows that "at least" includes its limit.
TEST(ScenarioRunner, NumberComparisonsSayWhenAValueIsNotANumber) {
    const Ran ran = runScenario(
        "load\n"
        "instance studio1_rot\n"
        "expect recorder disk 1 remaining at least 14400\n"
        "expect slot rot_error_flag below 1\n"
        "expect recorder transport below 5\n"
        "expect not recorder transport below 5\n"
        "expect slot rot_error_msg above -1\n");
    EXPECT_EQ(ran.result.expectations, 5);
    EXPECT_EQ(ran.result.failures, 3) << ran.err;
    EXPECT_TRUE(holds(ran.err, "t.scenario:5: expectation does not hold: expect recorder transport below 5"));
    EXPECT_TRUE(holds(ran.err, "  expected: recorder transport (slot 101:3) is a number below 5\n"
                               "  found:    \"stopped\", which is not a number\n"))
        << ran.err;
    // "not below 5" asks for a number of 5 or more, not for anything but a small number.
    EXPECT_TRUE(holds(ran.err, "  expected: recorder transport (slot 101:3) is a number not below 5\n"
                               "  found:    \"stopped\", which is not a number\n"))
        << ran.err;
    EXPECT_TRUE(holds(ran.err, "  found:    \"\", which is not a number\n")) << ran.err;  // a slot not written yet
}

// Every field, as the simulated recorder publishes it at the start.
TEST(ScenarioRunner, RecorderFieldsReadTheRecordersSlots) {
    const Ran ran = runScenario(
        "load\n"
        "instance studio1_rot\n"
        "expect recorder connection is connected\n"
        "expect recorder transport is stopped\n"
        "expect recorder speed is 0\n"
        "expect recorder file-format is H.264 1080i50\n"
        "expect recorder active-disk is 1\n"
        "expect recorder disk 1 media is mounted\n"
        "expect recorder disk 2 media is empty\n"
        "expect recorder disk 1 remaining is 14400\n"
        "expect recorder disk 2 remaining is 0\n"
        "expect recorder clips is 0\n"
        // The slot as it reads, whatever the recorder itself holds: the
        // recorder is still stopped.
        "publish hyperdeck_1+3 jog\n"
        "expect recorder transport is jog\n"
        "expect recorder transport is stopped\n");
    // Only the last of the twelve is false. Publishing to the slot changes what is read but not
    // the recorder's own state, so "jog" is found although the simulated recorder has not moved.
    EXPECT_EQ(ran.result.expectations, 12);
    EXPECT_EQ(ran.result.failures, 1) << ran.err;
    EXPECT_TRUE(holds(ran.err, "  expected: recorder transport (slot 101:3) is \"stopped\"\n  found:    \"jog\"\n"))
        << ran.err;
}

// The recorder is moved to device 102 with offset 100. Transport is the third slot after the
// offset, so it must be read from 102:103. The last expectation is false on purpose, because only
// a failure message prints the slot that was looked up.
TEST(ScenarioRunner, RecorderFieldsFollowTheRecordersDeviceAndOffset) {
    const scratch::Folder dir;
    ASSERT_TRUE(dir.write("instances.xml",
                          "<instances>\n"
                          "  <instance id=\"studio1_rot\" composite=\"yes\">\n"
                          "    <group id=\"Hyperdeck\" instance=\"hyperdeck_1\"/>\n"
                          "    <group id=\"RehTxStat\" instance=\"studio1_txstat\"/>\n"
                          "    <group id=\"ErrorStat\" instance=\"rot_error_flag\"/>\n"
                          "    <group id=\"ErrorMsg\" instance=\"rot_error_msg\"/>\n"
                          "  </instance>\n"
                          "  <instance id=\"hyperdeck_1\" device=\"102\" offset=\"100\"/>\n"
                          "  <instance id=\"studio1_txstat\" device=\"201\" offset=\"10\"/>\n"
                          "  <instance id=\"rot_error_flag\" device=\"301\" offset=\"1\"/>\n"
                          "  <instance id=\"rot_error_msg\" device=\"301\" offset=\"2\"/>\n"
                          "</instances>\n"));
    const Ran ran = runScenario("facility-file config/instances.xml " + dir.path() +
                        "/instances.xml\n"
                        "load\n"
                        "instance studio1_rot\n"
                        "expect recorder disk 1 remaining is 14400\n"
                        "expect recorder transport is record\n");
    EXPECT_EQ(ran.result.failures, 1) << ran.err;
    EXPECT_TRUE(holds(ran.err, "  expected: recorder transport (slot 102:103) is \"record\"\n  found:    \"stopped\"\n"))
        << ran.err;
}

// The automatic shows panel "1" only; another panel is set here directly,
// as another script's would be.
TEST(ExpectationCheck, PanelsOtherThanTheFirstAreReadByName) {
    ScratchFacility facility(exampleFacilityDir());
    VirtualClock clock;
    RunSession session(clock, SessionSettings{DECKCUE_PLUGIN_PATH, facility.dir(), CalendarStart{}});
    std::ostringstream out;
    Action load;
    // The load step has to come first: session.automatic() is empty until an automatic is loaded,
    // and it is dereferenced below to reach its panels.
    load.kind = Action::Kind::load;
    session.perform(load, out);
    session.host().panels(*session.automatic()).setProperty("2", "Extra", "text", "7");
    struct Case {
        const char* line;
        bool met;
        const char* found;
        const char* why;
    };
    const Case cases[] = {
        {"expect panel 2 Extra text is 7", true, "\"7\"", "the other panel"},
        {"expect panel 2 Extra text above 6", true, "\"7\"", "a number there"},
        {"expect panel Extra text is 7", false, "no property text of a control Extra on panel 1",
         "two words before the comparison: panel 1, which has no such control"},
        {"expect panel 3 Extra text is 7", false, "no property text of a control Extra on panel 3", "no panel 3"},
        {"expect panel 2 logger text is 7", false, "no property text of a control logger on panel 2",
         "panel 1's controls are not panel 2's"},
    };
    for (const Case& c : cases) {
        // This goes round the runner and checks one parsed line directly against the session.
        // std::get throws if a line in the table parses to something other than an expectation, so
        // a mistyped row does not pass unnoticed. Each line only reads the session, and one
        // session can serve all the rows.
        const Outcome outcome = checkExpectation(std::get<Expectation>(parseCommand(c.line).what), session);
        EXPECT_EQ(outcome.met, c.met) << c.why;
        EXPECT_EQ(outcome.found, c.found) << c.why;
    }
}

TEST(ScenarioRunner, AFailureInAnIncludedFileNamesThatFileAndLine) {
    // Stands in for the file system: one known path gives its text, any other gives nothing and
    // puts the reason into why. The runner is put together by hand below because runScenario
    // parses without a reader for included files.
    const IncludeReader files = [](const std::string& path, std::string& why) -> std::optional<std::string> {
        if (path == "on_air.prelude") return std::string("load\ninstance studio1_rot\nexpect slot rot_error_flag is 5\n");
        why = "no such file";
        return std::nullopt;
    };
    std::ostringstream out;
    std::ostringstream err;
    RunnerOptions options;
    options.pluginPath = DECKCUE_PLUGIN_PATH;
    options.defaultFacility = exampleFacilityDir();
    ScenarioRunner runner(options, out, err);
    const ScenarioResult result = runner.run(
        parseScenario("include on_air.prelude\nexpect slot rot_error_flag is 6\n", "t.scenario", "", files));
    EXPECT_EQ(result.failures, 2);
    EXPECT_TRUE(holds(err.str(), "on_air.prelude:3: expectation does not hold: expect slot rot_error_flag is 5"))
        << err.str();
    EXPECT_TRUE(holds(err.str(), "t.scenario:2: expectation does not hold: expect slot rot_error_flag is 6"))
        << err.str();
    EXPECT_TRUE(holds(err.str(), "FAIL t.scenario: 2 of 2 expectations did not hold")) << err.str();
}

}  // namespace
}  // namespace panelhost::session

namespace panelhost::session {

using namespace scenario;
namespace {

// Records at 10.2 s, then the watchdog writes at 30 s and the studio goes
// back at 1 min.
const char* const kStopScenario =
    "load\n"
    "instance studio1_rot\n"
    "at 10s\n"
    "studio 2\n"
    "at 1m\n"
    "studio 1\n"
    "expect slot rot_error_flag is 0\n";

TEST(ScenarioRunnerStop, AStopRequestEndsTheRunAtTheNextEventAndTheRestDoesNotRun) {
    std::ostringstream out;
    std::ostringstream err;
    RunnerOptions options;
    options.pluginPath = DECKCUE_PLUGIN_PATH;
    options.defaultFacility = exampleFacilityDir();
    // The stop request below reads the narration, so without narrate it would never turn true. It
    // also needs the stream while the run goes on, which runScenario keeps to itself, hence the
    // runner made here.
    options.narrate = true;
    // True from the event after the recorder's confirmation on.
    options.stopRequested = [&out] { return holds(out.str(), "records \"ZiD_Rot_"); };
    ScenarioRunner runner(options, out, err);
    const ScenarioResult result = runner.run(parseScenario(kStopScenario, "t.scenario", ""));
    EXPECT_TRUE(result.stopped);
    // The status alone does not tell a stopped run from a finished one: it stays allHeld with no
    // expectation checked. Whoever reads the result has to look at stopped as well.
    EXPECT_EQ(result.status, allHeld) << "a stop is not a failure";
    EXPECT_EQ(result.expectations, 0);
    EXPECT_TRUE(holds(out.str(), "records \"ZiD_Rot_")) << out.str();
    EXPECT_FALSE(holds(out.str(), "watchdog word")) << "the 30 s event fired after the stop:\n" << out.str();
    EXPECT_FALSE(holds(out.str(), "status \"1\"")) << out.str();
    EXPECT_FALSE(holds(out.str(), "PASS")) << out.str();
    EXPECT_TRUE(holds(err.str(), "t.scenario:5: stopped at 10.2s")) << err.str();
    EXPECT_TRUE(holds(err.str(), "STOPPED t.scenario: not finished")) << err.str();
}

TEST(ScenarioRunnerStop, AStopAskedForBeforeTheStartRunsNoStep) {
    RunnerOptions options;
    options.narrate = true;
    options.stopRequested = [] { return true; };
    const Ran ran = runScenario(kStopScenario, options);
    EXPECT_TRUE(ran.result.stopped);
    EXPECT_FALSE(holds(ran.out, "loaded")) << ran.out;
    EXPECT_TRUE(holds(ran.err, "t.scenario:1: stopped at 0ms")) << ran.err;
}

TEST(ScenarioRunnerStop, AStopRequestThatNeverComesChangesNothingOfTheRun) {
    // Running from event to event to ask it must fire what one run to each
    // step fires, in the same order and at the same times.
    auto timeline = [](std::function<bool()> stop) {
        RunnerOptions options;
        options.narrate = true;
        options.detail = Timeline::Detail::everything;
        options.stopRequested = std::move(stop);
        std::string out = runScenario(kStopScenario, options).out;
        // Each run has a scratch facility of its own.
        std::string kept;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            // The scratch folder's path differs from run to run, so lines that mention the
            // facility are left out; otherwise the two timelines could never be equal.
            if (!holds(line, "facility")) kept += line + "\n";
        }
        return kept;
    };
    // An empty function means that there is no request to ask, which is not the same as one that
    // answers false. The check for the watchdog line proves that the timelines have content, as
    // two empty ones would be equal too.
    const std::string plain = timeline({});
    const std::string asked = timeline([] { return false; });
    EXPECT_TRUE(holds(plain, "watchdog word")) << plain;
    EXPECT_EQ(asked, plain);
}

}  // namespace
}  // namespace panelhost::session
