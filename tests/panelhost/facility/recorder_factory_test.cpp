// The recorder factory and the interface the facility holds its recorders
// by: which kinds a facility folder can name, what becomes of a kind or a
// place it cannot build, and how a recorder refuses a fault and a run
// reports it.
#include "panelhost/facility/recorder_factory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include "panelhost/core/clock.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/facility_error.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "tests/panelhost/facility/facility_test_support.h"
#include "tests/testkit/facility_documents.h"

namespace panelhost_test {
namespace {

using panelhost::Facility;
using panelhost::FacilityError;
using panelhost::FaultAnswer;
using panelhost::FaultCall;
using panelhost::FaultValue;
using panelhost::Recorder;
using panelhost::RecorderConfig;
using panelhost::hyperdeck::Transport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST_F(FacilityHostTest, FolderNamesTheRecorderKindAndOnlyTheSimulatedOneIsBuilt) {
    const struct {
        const char* attributes;
        const char* problem;  // "" when the recorder is built
        const char* why;
    } rows[] = {
        {"", "", "no kind named: the simulated deck, as every facility had before kinds"},
        {" recorder=\"simulated\"", "", "the simulated kind by name"},
        {" recorder=\"\"", "", "an empty kind counts as none"},
        {" recorder=\"tape\"",
         "the recorder kind \"tape\" of instance \"deck\" is unknown (this host knows \"simulated\")",
         "a kind this host does not know"},
        {" recorder=\"Simulated\"", "the recorder kind \"Simulated\"", "kinds are compared exactly"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        writeInstances(facility_documents::compositeWithRecorder(row.attributes));
        host.reset();
        Facility facility(makeHost());
        ASSERT_EQ(facility.size(), 1u);
        const panelhost::FacilityAutomatic& automatic = facility.automatic(0);
        ASSERT_NE(automatic.studio, nullptr) << "the studio does not depend on the recorder";
        facility.start();
        if (*row.problem == '\0') {
            EXPECT_THAT(facility.notes(), IsEmpty());
            ASSERT_NE(automatic.recorder, nullptr);
            EXPECT_TRUE(host->hasDriver(101));
            EXPECT_EQ(host->slotValue(101, 1), "connected");
        } else {
            EXPECT_EQ(automatic.recorder, nullptr);
            EXPECT_THAT(automatic.recorderProblem, HasSubstr(row.problem));
            EXPECT_THAT(facility.notes(), ElementsAre(HasSubstr("rot: no recorder: " + std::string(row.problem))));
            EXPECT_FALSE(host->hasDriver(101)) << "the automatic finds an internal device, as with no driver";
            EXPECT_THROW(facility.recorder(0), FacilityError);
        }
    }
}

TEST_F(FacilityHostTest, FactoryRefusesWhatItCannotBuildWithAFacilityError) {
    makeHost();
    const struct {
        RecorderConfig config;
        const char* message;
        const char* why;
    } rows[] = {
        {{"deck", "tape", 101, 0, {}}, "the recorder kind \"tape\" of instance \"deck\" is unknown", "unknown kind"},
        {{"", "tape", 101, 0, {}}, "the recorder kind \"tape\" is unknown", "no instance to name"},
        {{"deck", "", 0, 0, {}}, "device 0 is not 1 or more", "the simulated kind's own reason for the place"},
        {{"deck", "simulated", 101, 65530, {}}, "puts its slots", "a slot map past the last slot"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        try {
            makeRecorder(*host, row.config);
            ADD_FAILURE() << "refusal expected";
        } catch (const FacilityError& error) {
            EXPECT_THAT(error.what(), HasSubstr(row.message));
        }
        EXPECT_FALSE(host->hasDriver(row.config.device));
    }
}

// A fault through the recorder's capability, as a run makes it.
FaultAnswer fault(Recorder& recorder, const std::string& name, std::vector<FaultValue> values = {}) {
    return recorder.faults()->apply(FaultCall::make(name, std::move(values)));
}

TEST_F(FacilityHostTest, SimulatedRecorderThroughItsFaultsRefusesOnlyWhatADeckRefuses) {
    makeHost();
    RecorderConfig config;
    config.instance = "deck";
    config.device = 101;
    config.offset = 100;
    std::unique_ptr<Recorder> recorder = panelhost::makeRecorder(*host, config);
    ASSERT_NE(recorder->faults(), nullptr);
    EXPECT_FALSE(host->hasDriver(101)) << "nothing attached before start";
    recorder->start();
    EXPECT_EQ(host->slotValue(101, recorder->slot(1)), "connected");

    // Faults with nothing to refuse are done, even when they change nothing.
    EXPECT_TRUE(fault(*recorder, "disconnect").isDone());
    EXPECT_TRUE(fault(*recorder, "disconnect").isDone());
    EXPECT_TRUE(fault(*recorder, "reconnect").isDone());
    host->runFor(1000);
    EXPECT_EQ(host->slotValue(101, recorder->slot(1)), "connected");

    // Refused now: another active disk while it records, with the reason.
    recorder->onWrite(*host, 101, recorder->slot(5), "clip", false);
    const FaultAnswer starting = fault(*recorder, "active-disk", {{2, {}}});
    EXPECT_FALSE(starting);
    EXPECT_EQ(starting.why(), "the recorder refuses another active disk while it records");
    host->runFor(200);
    ASSERT_EQ(recorder->transport(), Transport::record);
    EXPECT_FALSE(fault(*recorder, "active-disk", {{2, {}}}).isDone());
    EXPECT_TRUE(fault(*recorder, "operate", {{0, "stopped"}}).isDone());
    EXPECT_TRUE(fault(*recorder, "active-disk", {{2, {}}}).isDone());

    // An operator's record that does not start is refused; the same state as
    // a transport text is no refusal.
    EXPECT_TRUE(fault(*recorder, "stuck-in-preview", {{1, {}}}).isDone());
    const FaultAnswer noVideo = fault(*recorder, "operate", {{0, "record"}});
    EXPECT_EQ(noVideo.why(), "the recorder refuses the operator's record");
    EXPECT_TRUE(fault(*recorder, "transport", {{0, "record"}}).isDone());
    EXPECT_EQ(recorder->transport(), Transport::preview);
    EXPECT_EQ(recorder->clipName(), "clip");
    EXPECT_EQ(recorder->clipCount(), 1);
}

TEST_F(FacilityHostTest, RunReportsTheRecordersRefusalAsTheStepsError) {
    panelhost::copyFacilityFolder(panelhost::exampleFacilityDir(), facilityDir());
    panelhost::VirtualClock sessionClock;
    panelhost::session::RunSession session(sessionClock, {"", facilityDir(), {}});
    auto perform = [&session](const std::string& command) -> std::string {
        const panelhost::scenario::Step step = panelhost::scenario::parseCommand(command);
        std::ostringstream out;
        try {
            session.perform(std::get<panelhost::scenario::Action>(step.what), out);
        } catch (const panelhost::session::StepError& error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(perform("fault stuck-in-preview"), "");
    EXPECT_EQ(perform("fault operate record"), "the recorder refuses the operator's record");
    EXPECT_EQ(perform("fault transport record"), "") << "a text, not an operator";
    EXPECT_EQ(perform("fault stuck-in-preview off"), "");
    EXPECT_EQ(perform("fault operate record"), "");
    EXPECT_EQ(perform("fault active-disk 2"), "the recorder refuses another active disk while it records");
    ASSERT_NE(session.recorder(), nullptr);
    EXPECT_EQ(session.recorder()->transport(), Transport::record);
    EXPECT_EQ(session.recorder()->clipName(), "Clip0001");
}

}  // namespace
}  // namespace panelhost_test
