// What a facility's files and a recorder's driver hand the automatic, run
// in the panel host against the built plug-in: values the fuzz targets
// found the two sides to disagree on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::session {

using namespace scenario;
namespace {

class HostErrors final : public HostObserver {
public:
    void onHostError(ScriptId, const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

Action parentMessage(const std::string& text) {
    Action action;
    action.kind = Action::Kind::message;
    action.text = text;
    return action;
}

// Found by fuzz/instance_lookup_answer_fuzz: the automatic takes a recorder
// offset up to 2147483597 (its slot map then ended at the largest int),
// while the panel host's slots end at 65535, so a facility that placed the
// recorder past 65485 made it register and poll slots the host refuses as
// malformed commands. It now refuses such an instance; the run is clean.
TEST(OutsideValues, AnInstanceTheAutomaticTakesGivesNoHostErrors) {
    ScratchFacility facility(exampleFacilityDir());
    const std::filesystem::path instances = std::filesystem::path(facility.dir()) / "config" / "instances.xml";
    std::ofstream(instances, std::ios::trunc) << R"(<instances>
  <instance id="studio1_rot" composite="yes">
    <group id="Hyperdeck" instance="hyperdeck_1"/>
    <group id="RehTxStat" instance="studio1_txstat"/>
    <group id="ErrorStat" instance="rot_error_flag"/>
    <group id="ErrorMsg" instance="rot_error_msg"/>
  </instance>
  <instance id="hyperdeck_1" device="101" offset="100000"/>
  <instance id="studio1_txstat" device="201" offset="10"/>
  <instance id="rot_error_flag" device="301" offset="1"/>
  <instance id="rot_error_msg" device="301" offset="2"/>
</instances>
)";
    VirtualClock clock;
    HostErrors errors;
    RunSession session(clock, SessionSettings{DECKCUE_PLUGIN_PATH, facility.dir(), {}});
    session.addObserver(errors);
    session.facility().start();
    session.loadEveryAutomatic();
    std::ostringstream ignored;
    session.perform(parentMessage("instance=studio1_rot"), ignored);
    session.runUntil(35000);  // the start-up test and a watchdog round
    EXPECT_EQ(errors.messages, std::vector<std::string>{});
}

// Found by fuzz/event_sequence_fuzz: a recorder's connection text goes into
// the automatic's log line and report as it stands, so a line end in it
// splits the line, and what follows the line end stands in the log as a
// line of its own.
TEST(OutsideValues, RecorderTextWithALineEndIsLoggedOnOneLine) {
    ScratchFacility facility(exampleFacilityDir());
    VirtualClock clock;
    RunSession session(clock, SessionSettings{DECKCUE_PLUGIN_PATH, facility.dir(), {}});
    session.facility().start();
    session.loadEveryAutomatic();
    session.runUntil(2500);  // past the start-up test

    session.host().publish(101, 1, "down\nforged line");  // the connection slot of hyperdeck_1
    const std::vector<std::string> lines = session.logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("HyperDeck comms failure. Status is down") != std::string::npos;
    }));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("forged line")), 0);
}

}  // namespace
}  // namespace panelhost::session
