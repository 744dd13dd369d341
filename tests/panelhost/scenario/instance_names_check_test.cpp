// Instance names in a scenario's steps, checked against the facility of
// each run when the file is read: every unknown one said at once, where it
// is written.
#include "panelhost/scenario/instance_names_check.h"

#include <gtest/gtest.h>

#include <string>

#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "tests/testkit/scratch.h"

namespace panelhost::scenario {
namespace {

// What the check says of `text` against the example facility; "" when it
// finds nothing wrong.
std::string problemsOf(const Scenario& scenario) {
    try {
        // The example facility is the default; a run with a facility line of its own is checked
        // against that one instead.
        checkInstanceNames(scenario, exampleFacilityDir());
    } catch (const ScenarioFileError& error) {
        // One exception carries all the problems of a scenario, one per line of its text.
        return error.what();
    }
    return "";
}

// The text is parsed before the other overload enters its try block, so a syntax error escapes and
// fails the test instead of passing for a finding of the check.
std::string problemsOf(const std::string& text) { return problemsOf(parseScenario(text, "t.scenario", "")); }

TEST(InstanceNamesCheck, NamesEveryUnknownInstanceAtItsLine) {
    const std::string problems = problemsOf(
        "load\n"
        "instance studio1_rot\n"
        "expect slot rot_eror_flag is 0\n"   // misspelt
        "expect slot rot_error_flag is 0\n"  // known
        "expect slot 301 1 is 0\n"           // by number: nothing to check
        "use studio_rot\n"
        "use studio1_rot\n"
        "publish nosuch_txstat 2\n"
        "show slot studio1_rot\n");          // a composite has no device of its own
    const std::string instances = exampleFacilityDir() + "/config/instances.xml";
    EXPECT_EQ(problems,
              "t.scenario:3: the facility has no instance rot_eror_flag with a device and an offset (" + instances +
                  ")\n"
                  "t.scenario:6: the facility has no composite instance studio_rot (its composites: studio1_rot)\n"
                  "t.scenario:8: the facility has no instance nosuch_txstat with a device and an offset (" +
                  instances +
                  ")\n"
                  "t.scenario:9: the facility has no instance studio1_rot with a device and an offset (" +
                  instances + ")");
}

TEST(InstanceNamesCheck, EachRunIsCheckedAgainstItsOwnFacility) {
    const scratch::Folder dir;
    copyFacilityFolder(exampleFacilityDir(), dir / "other");
    // This document knows studio9_rot and flag9 but not studio1_rot, so a step valid in the first
    // run becomes an error in the second.
    ASSERT_TRUE(dir.write("other/config/instances.xml",
                          "<instances><instance id=\"studio9_rot\" composite=\"yes\"/>"
                          "<instance id=\"flag9\" device=\"9\" offset=\"0\"/></instances>"));
    // studio2_rot exists in neither facility folder, so the third run can pass only if the check
    // looks at the document put in place.
    ASSERT_TRUE(dir.write("two.xml", "<instances><instance id=\"studio2_rot\" composite=\"yes\"/></instances>"));
    ASSERT_TRUE(dir.write("t.scenario",
                          "run \"the example\"\n"
                          "use studio1_rot\n"
                          "run \"another folder\"\n"
                          "facility other\n"
                          "use studio9_rot\n"
                          "expect slot flag9 is 0\n"
                          "use studio1_rot\n"
                          "run \"a document put in place\"\n"
                          "facility-file config/instances.xml two.xml\n"
                          "use studio2_rot\n"));
    const std::string problems = problemsOf(readScenarioFile(dir / "t.scenario"));
    EXPECT_EQ(problems, dir / "t.scenario" +
                            ":7: the facility has no composite instance studio1_rot (its composites: studio9_rot)");
}

TEST(InstanceNamesCheck, AnIncludedFilesStepIsNamedByThatFile) {
    const scratch::Folder dir;
    ASSERT_TRUE(dir.write("t.scenario", "load\ninclude steps.prelude\n"));
    ASSERT_TRUE(dir.write("steps.prelude", "\nuse nobody\n"));
    const std::string problems = problemsOf(readScenarioFile(dir / "t.scenario"));
    // Only the start of the message is compared: the including file's path in place of the
    // prelude's would fail here.
    EXPECT_EQ(problems.rfind(dir / "steps.prelude" + ":2: the facility has no composite instance nobody", 0), 0u)
        << problems;
}

TEST(InstanceNamesCheck, AFacilityThatCannotBeReadIsLeftForTheRunToSay) {
    // Both names are unknown, yet nothing is reported, since without a readable facility there is
    // no list to check them against.
    EXPECT_EQ(problemsOf("facility /nonexistent/facility\nuse nobody\nexpect slot nothing is 0\n"), "");
    const scratch::Folder dir;
    ASSERT_TRUE(dir.write("bad.xml", "<instances"));
    // Here the folder is readable and the document put into it is cut off in the middle of a tag;
    // the unknown name is passed over in the same way.
    EXPECT_EQ(problemsOf("facility-file config/instances.xml " + dir / "bad.xml" + "\nuse nobody\n"), "");
}

}  // namespace
}  // namespace panelhost::scenario
