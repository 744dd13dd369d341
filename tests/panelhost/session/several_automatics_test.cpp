// A facility of several composite instances, one automatic each, and the one
// log file they share: "use NAME" steps, whose lists, panels and log lines
// each automatic sees; the narration naming every line's automatic; a run
// that sees only its own log lines; a log that cannot be written, said at
// the start; a facility copy that fails, naming the entry and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>
#include <sstream>
#include <string>

#include "panelhost/core/clock.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/timeline.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scenario_runner.h"
#include "panelhost/session/scratch_facility.h"
#include "tests/panelhost/session/scenario_run.h"
#include "tests/testkit/scratch.h"

namespace panelhost::session {

using namespace scenario;
namespace {

namespace fs = std::filesystem;

// Narration and the final panel are switched on together. Without them the output still carries
// what a "show" step prints, which the test of the roles relies on.
Ran run(const std::string& text, bool narrate = false) {
    RunnerOptions options;
    options.narrate = narrate;
    options.showFinalPanel = narrate;
    options.width = 200;  // the narration's rows are matched as whole lines
    return runScenario(text, options);
}

// The example facility with a second studio: studio2_rot on recorder 102,
// studio slot 201:20 and error outputs 302:1 and 302:2.
std::string twoStudios() {
    return "facility-file config/instances.xml " +
           (fs::path(exampleFacilityDir()).parent_path() / "scenarios" / "two_studios" / "instances.xml").string() +
           "\n";
}

// Each "use" comes before the load and the instance it is meant for, since those act on the
// composite in use. Afterwards studio2_rot is the one in use, so a test that wants the first
// studio has to name it again.
const char* const bothLoaded =
    "use studio1_rot\n"
    "load\n"
    "instance studio1_rot\n"
    "use studio2_rot\n"
    "load\n"
    "instance studio2_rot\n";

// Both automatics run at once in one host, and each step or expectation goes to the one last named
// by "use". The clip's name carries the facility's time at the transmission, 09:00:00 plus 10
// seconds. The checks come in pairs, what one automatic did and that the other shows nothing of
// it, so lists or slots that were shared by mistake would fail in at least one half.
TEST(SeveralAutomatics, EachAutomaticHasItsOwnPanelRecorderListsAndLogLines) {
    const Ran ran = run(twoStudios() + bothLoaded +
                        "at 5s\n"
                        "use studio1_rot\n"
                        "studio 1\n"
                        "at 10s\n"
                        "studio 2\n"
                        "expect recorder transport is record within 1s\n"
                        "expect sent is IW 101 'ZiD_Rot_2024-03-05T09-00-10' 5 0\n"
                        "expect reply empty\n"
                        "expect log count 1 contains Composite instance name is studio1_rot\n"
                        "expect not log contains studio2_rot\n"
                        "use studio2_rot\n"
                        "expect not sent starts IW 101\n"          // the other automatic's command
                        "expect not sent contains ZiD_Rot_\n"      // its studio stayed off
                        "expect recorder transport is stopped\n"
                        "expect panel HD_Transport text is stopped\n"
                        "expect log count 1 contains Composite instance name is studio2_rot\n"
                        "expect log count 1 is \"05/03/2024 09:00:00.000 Log opened\"\n"
                        "fault disconnect\n"                       // studio 2's recorder only
                        "expect slot rot2_error_flag is 1\n"
                        "expect last log ends comms failure. Status is disconnected\n"
                        "use studio1_rot\n"
                        "expect slot rot_error_flag is 0\n"
                        "expect not log contains comms failure\n"
                        "expect timer 5 running\n"
                        "destroy\n"                                // one automatic goes, the other stays
                        "use studio2_rot\n"
                        "expect timer 5 running\n");
    EXPECT_EQ(ran.result.status, allHeld) << ran.err;
    EXPECT_EQ(ran.result.expectations, 17) << ran.err;
}

TEST(SeveralAutomatics, UseNamesOnlyACompositeOfTheFacility) {
    const struct {
        std::string scenario;
        const char* message;
        const char* reason;
    } cases[] = {
        {twoStudios() + "use studio3_rot\n",
         "t.scenario:2: the facility has no composite instance studio3_rot (its composites: studio1_rot, studio2_rot)",
         "the error lists the composites there are"},
        {twoStudios() + "use studio2_rot\npress ActionAll\n",
         "t.scenario:3: no automatic is loaded for studio2_rot to press a button of",
         "each automatic is loaded by itself"},
        {twoStudios() + "use studio1_rot\nload\nuse studio2_rot\nexpect panel logger text empty\n",
         "t.scenario:5: no automatic has been loaded, so there is no panel",
         "the panel of another automatic is not this one's"},
    };
    for (const auto& row : cases) {
        const Ran ran = run(row.scenario);
        EXPECT_EQ(ran.result.status, failed) << row.reason;
        EXPECT_TRUE(holds(ran.err, row.message)) << row.reason << "\n" << ran.err;
    }
}

// "@error-flag" and the other roles name the members of the composite the
// steps act on, which "use" changes; "start" is the host's start.
TEST(SeveralAutomatics, RolesNameTheMembersOfTheCompositeTheStepsActOn) {
    // There is no load or instance step, as "start" runs the automatics of both composites, and
    // before the first "use" the roles belong to studio1_rot. The flag is read once by its role
    // and once by its name to show that they are the same slot. Back at studio1_rot, the role
    // gives "0" again although the other studio's flag is still up.
    const Ran ran = run(twoStudios() +
                        "start\n"
                        "expect slot @error-flag is 0\n"
                        "at 3s\n"  // after the start-up test
                        "use studio2_rot\n"
                        "fault disconnect\n"
                        "expect slot @error-flag is 1 within 1s\n"
                        "expect slot rot2_error_flag is 1\n"
                        "publish @studio 2\n"
                        "expect slot studio2_txstat is 2\n"
                        "expect slot @recorder+3 is stopped\n"
                        "use studio1_rot\n"
                        "expect slot @error-flag is 0\n"
                        "show slot @error-message\n");
    EXPECT_EQ(ran.result.status, allHeld) << ran.err;
    EXPECT_TRUE(holds(ran.out, "slot 301:2 (@error-message: rot_error_msg) = \"\"")) << ran.out;
}

TEST(SeveralAutomatics, ARoleTheCompositeLacksIsAStepError) {
    const std::string noErrorFlag =
        (fs::path(exampleFacilityDir()).parent_path().parent_path() / "tests" / "panelhost" / "app" /
         "demo_facilities" / "no_error_flag.xml")
            .string();
    const Ran ran = run("facility-file config/instances.xml " + noErrorFlag +
                        "\nstart\nexpect slot @error-message is \"\"\nexpect slot @error-flag is 0\n");
    EXPECT_EQ(ran.result.status, failed);
    EXPECT_EQ(ran.result.expectations, 1) << ran.err;
    EXPECT_TRUE(holds(ran.err, "t.scenario:4: the composite instance east_rec has no @error-flag (no member with "
                               "the id ErrorStat in config/instances.xml)"))
        << ran.err;
}

// The second after "studio 2" gives the recorder time to answer, without which the lines about
// recording would be missing. The last step writes to the first studio's flag while the second is
// in use, since a slot named by its instance does not depend on "use".
TEST(SeveralAutomatics, TheNarrationNamesTheAutomaticOfEveryLine) {
    const Ran ran = run(twoStudios() + bothLoaded +
                            "at 10s\n"
                            "use studio2_rot\n"
                            "studio 2\n"
                            "after 1s\n"
                            "publish rot_error_flag 7\n",
                        true);
    ASSERT_EQ(ran.result.status, allHeld) << ran.err;
    const struct {
        const char* line;
        const char* why;
    } shown[] = {
        {"  composite instances: studio1_rot, studio2_rot", "the header names every composite"},
        {"log       [studio1_rot] | 05/03/2024 09:00:00.000 Log opened", "each automatic's own log lines"},
        {"log       [studio2_rot] | 05/03/2024 09:00:00.000 Composite instance name is studio2_rot", "the second's"},
        {"automatic [studio2_rot] registers for slots 1-17 of device 102", "the second automatic's commands"},
        {"automatic [studio2_rot] writes \"Recording\" to its error message",
         "the second's outputs are named, not raw slots, and the automatic once"},
        {"automatic [studio2_rot] tells its recorder to record clip", "its own recorder, its name said once"},
        {"studio    [studio2_rot] status \"2\" (transmit)", "the studio that changed"},
        {"recorder  [studio2_rot] HyperDeck 102: starts recording", "the recorder's narration"},
        {"The panel of studio1_rot at", "the final panel of each"},
        {"The panel of studio2_rot at", "the final panel of each"},
    };
    for (const auto& row : shown) EXPECT_TRUE(holds(ran.out, row.line)) << row.why << "\n" << ran.out;
    // The rows above show that the right names are there; these two checks look for what must be
    // absent, a bare slot number in place of a named output, and an automatic named twice in one
    // line.
    EXPECT_FALSE(holds(ran.out, "slot 302:")) << "no output of an automatic is shown as a raw slot\n" << ran.out;
    EXPECT_FALSE(holds(ran.out, "[studio2_rot] tells studio2_rot's")) << "a line names its automatic once\n" << ran.out;
}

// The bracketed names are left out when there is only one composite to tell apart, and the output
// is then called "the error flag" rather than "its".
TEST(SeveralAutomatics, AFacilityOfOneCompositeNarratesAsBefore) {
    const Ran ran = run("load\ninstance studio1_rot\n", true);
    ASSERT_EQ(ran.result.status, allHeld) << ran.err;
    EXPECT_TRUE(holds(ran.out, "  recorder and studio: those of the composite instance studio1_rot\n"));
    EXPECT_TRUE(holds(ran.out, "automatic writes \"0\" to the error flag\n"));
    EXPECT_FALSE(holds(ran.out, "[studio1_rot]")) << ran.out;
}

// A facility folder of one's own, as panelhost run uses it in place.
class OwnFacility : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path would put the copy outside the scratch folder. A fatal failure in SetUp
        // also keeps the test's body from running, so no test goes on with a facility that was not
        // made.
        ASSERT_FALSE(folder_.path().empty());
        dir_ = folder_ / "studio";
        copyFacilityFolder(exampleFacilityDir(), dir_);
    }
    std::string log() const { return (fs::path(dir_) / "logs" / "Deckcue" / "Deckcue.log").string(); }

    scratch::Folder folder_;
    std::string dir_;
    VirtualClock clock_;
};

TEST_F(OwnFacility, AtTheStartTheHostRunsTheAutomaticOfEveryComposite) {
    // The copied facility already has an instances.xml, and copy_file reports an error for an
    // existing target unless it is told to overwrite it.
    fs::copy_file(fs::path(exampleFacilityDir()).parent_path() / "scenarios" / "two_studios" / "instances.xml",
                  fs::path(dir_) / "config" / "instances.xml", fs::copy_options::overwrite_existing);
    RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    EXPECT_EQ(session.loadEveryAutomatic(),
              "Automatics of studio1_rot, studio2_rot; the commands act on studio1_rot (use NAME for another)");
    const std::vector<RunSession::AutomaticView> all = session.automatics();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& [composite, recorder] : {std::pair<std::string, std::string>{"studio1_rot", "hyperdeck_1"},
                                              {"studio2_rot", "hyperdeck_2"}}) {
        session.use(composite);
        ASSERT_TRUE(session.automatic()) << composite;
        EXPECT_EQ(session.host().panels(*session.automatic()).property("1", "Hdk_InstanceName", "text"), recorder);
        // An empty optional would mean that no reply came at all. Comparing with an optional that
        // holds an empty text tells the two apart: the automatic was given its instance and
        // answered with nothing to complain of.
        EXPECT_EQ(session.lastReply(), std::optional<std::string>("")) << composite << " was given its instance";
    }
    EXPECT_TRUE(session.namesAutomatics());
}

TEST_F(OwnFacility, AStopAskedForDuringTheStartIsHeardBetweenTwoAutomatics) {
    fs::copy_file(fs::path(exampleFacilityDir()).parent_path() / "scenarios" / "two_studios" / "instances.xml",
                  fs::path(dir_) / "config" / "instances.xml", fs::copy_options::overwrite_existing);
    RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    int asked = 0;
    // The first question is answered with 1 > 1, false, and the second with 2 > 1, true. The
    // request therefore has to be asked once for each automatic for exactly one to be loaded
    // before RunStopped is thrown.
    session.setStopRequest([&asked] { return ++asked > 1; });  // Ctrl-C once the first automatic runs
    EXPECT_THROW(session.loadEveryAutomatic(), RunStopped);
    int loaded = 0;
    // Only views with an id are counted, because a composite can be listed without an automatic
    // running for it.
    for (const RunSession::AutomaticView& automatic : session.automatics()) loaded += automatic.id ? 1 : 0;
    EXPECT_EQ(loaded, 1) << "the second automatic is not started";
}

// The empty text means that there is nothing to tell the user: with one automatic there is no
// choice to explain, and namesAutomatics is false for the same reason.
TEST_F(OwnFacility, AFacilityOfOneCompositeRunsOneAutomaticAsBefore) {
    RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    EXPECT_EQ(session.loadEveryAutomatic(), "");
    ASSERT_EQ(session.automatics().size(), 1u);
    EXPECT_EQ(session.automatics()[0].composite, "studio1_rot");
    EXPECT_FALSE(session.namesAutomatics());
}

TEST_F(OwnFacility, UseNamesTheAutomaticThatRunsInAFacilityOfOneComposite) {
    // As typed at the run console after the start: the automatic running is
    // that composite's; use names it, and it keeps answering.
    RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    session.facility().start();
    EXPECT_EQ(session.loadEveryAutomatic(), "");
    const std::optional<ScriptId> running = session.automatic();
    session.use("studio1_rot");
    ASSERT_EQ(session.automatics().size(), 1u) << "no second, empty automatic";
    // Two empty ids would be equal as well, so this alone does not prove that an automatic runs.
    // The message sent below does, since it is an error when none is loaded.
    EXPECT_EQ(session.automatic(), running);
    Action instance;
    instance.kind = Action::Kind::message;
    instance.text = "instance=studio1_rot";
    std::ostringstream out;
    EXPECT_NO_THROW(session.perform(instance, out));
}

TEST_F(OwnFacility, ARunSeesOnlyTheLogLinesWrittenAfterItStarted) {
    // The folder has to exist before the file is opened. An ofstream that cannot open its file
    // fails silently, and the test would then pass without any earlier lines to leave out.
    fs::create_directories(fs::path(log()).parent_path());
    std::ofstream(log()) << "04/03/2024 17:00:00.000 Log opened\n"
                         << "04/03/2024 17:00:00.000 Composite instance name is studio1_rot\n"
                         << "04/03/2024 17:05:00.000 Recording stopped\n"
                         << "04/03/2024 17:05:01.000 Log closed\n";
    // The session is made after the old lines are on disk, as the temporary stream closes at the
    // end of its statement. They are dated the day before the run's clock, so the date alone tells
    // an old line from a new one.
    RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    std::ostringstream narration;
    Timeline timeline(narration, Timeline::Detail::story, [] { return std::string("T"); });
    timeline.follow(session);
    std::ostringstream ignored;
    Action load;
    load.kind = Action::Kind::load;
    session.perform(load, ignored);
    // Brings the lines written during the load into the narration, so that the checks below see
    // them.
    timeline.drainLog();

    const std::vector<std::string> lines = session.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "05/03/2024 09:00:00.000 Log opened");
    const Step step = parseCommand("expect log contains Recording stopped");
    const Outcome stopped = checkExpectation(std::get<Expectation>(step.what), session);
    EXPECT_FALSE(stopped.met) << "an earlier run's line is no event of this one";
    EXPECT_FALSE(holds(narration.str(), "04/03/2024")) << narration.str();
    EXPECT_TRUE(holds(narration.str(), "| 05/03/2024 09:00:00.000 Log opened")) << narration.str();
    timeline.stop();
}

TEST_F(OwnFacility, ALogThatCannotBeWrittenIsSaidAtTheStartWithThePathAndTheReason) {
    const fs::path logs = fs::path(dir_) / "logs";
    const struct {
        // Plain function pointers are enough, as the lambdas capture nothing and are handed the
        // folder when they are called.
        void (*breakIt)(const fs::path& logs);
        const char* reason;
        const char* why;
    } cases[] = {
        {[](const fs::path& l) {
             fs::remove_all(l);
             std::ofstream(l.string()) << "not a folder";
         },
         "Not a directory", "a plain file where the logs folder should be"},
        {[](const fs::path& l) { std::ofstream((l / "Deckcue").string()) << "not a folder"; }, "File exists",
         "a plain file where the log's own folder should be"},
        {[](const fs::path& l) { fs::create_directories(l / "Deckcue" / "Deckcue.log"); }, "Is a directory",
         "a folder where the log file should be"},
    };
    for (const auto& row : cases) {
        // Each case starts from an empty logs folder. The first leaves a plain file in its place,
        // which create_directories could not turn into a folder, so it has to be removed first.
        fs::remove_all(logs);
        fs::create_directories(logs);
        row.breakIt(logs);
        // No automatic is loaded: the problem has to be known as soon as the session exists, so
        // the folder is broken before this line. All three messages contain the path of
        // logs/Deckcue, and for the third it is the start of the log file's own path.
        RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
        EXPECT_TRUE(holds(session.logProblem(), (logs / "Deckcue").string())) << row.why << ": " << session.logProblem();
        EXPECT_TRUE(holds(session.logProblem(), row.reason)) << row.why << ": " << session.logProblem();
    }
    fs::remove_all(logs);
    fs::create_directories(logs);
    RunSession fine(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    EXPECT_EQ(fine.logProblem(), "") << "a log that can be written says nothing";
}

TEST(SeveralAutomatics, AScenarioRunSaysOnceWhenItsLogCannotBeWritten) {
    scratch::Folder folder;
    ASSERT_TRUE(folder.write("plain", "a file where the log's folder goes"));
    const Ran ran = run("facility-file logs/Deckcue " + (folder / "plain") + "\nload\nexpect not log\n");
    // A log that cannot be written is a note and not a failure, so the run goes on and the
    // expectation of an empty log holds.
    EXPECT_EQ(ran.result.status, allHeld) << ran.err;
    const std::string note = "note: the automatic's log cannot be written: cannot make ";
    ASSERT_TRUE(holds(ran.err, note)) << ran.err;
    EXPECT_TRUE(holds(ran.err, "/logs/Deckcue: File exists")) << ran.err;
    // The first and the last place of the note are the same only if it appears once.
    EXPECT_EQ(ran.err.find(note), ran.err.rfind(note)) << "once\n" << ran.err;
}

#if !defined(_WIN32)
TEST(ScratchFacilityCopy, AFailedCopyNamesTheEntryAndTheRealReason) {
    scratch::Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path source = fs::path(folder.path()) / "studio";
    copyFacilityFolder(exampleFacilityDir(), source.string());
    // The link's target is never made. Creating such a link succeeds, and the trouble shows only
    // when the copy follows it.
    fs::create_symlink(source / "panels" / "gone.velk_ui", source / "panels" / "extra.velk_ui");
    try {
        ScratchFacility copy(source.string());
        FAIL() << "a link to nothing cannot be copied";
    } catch (const FacilitySetupError& error) {
        const std::string text = error.what();
        EXPECT_TRUE(holds(text, (source / "panels" / "extra.velk_ui").string() + ": No such file or directory")) << text;
        // "Success" is what an error code of zero is called, so finding it here would mean that
        // the real reason was lost on its way into the message.
        EXPECT_FALSE(holds(text, "Success")) << text;
    }
}
#endif

}  // namespace
}  // namespace panelhost::session
