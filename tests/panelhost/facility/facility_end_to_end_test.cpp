// The real plug-in against the simulated facility, in virtual time: the
// example facility's automatic records when the studio goes to transmit,
// and several automatics in one host each drive their own recorder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "panelhost/facility/facility.h"
#include "panelhost/facility/facility_folder.h"
#include "tests/panelhost/facility/facility_test_support.h"

namespace panelhost_test {
namespace {

using panelhost::Facility;
using panelhost::FaultCall;
using panelhost::ScriptId;
using panelhost::StudioStatus;
using panelhost::hyperdeck::Transport;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class HostErrors final : public panelhost::HostObserver {
public:
    void onHostError(ScriptId, const std::string& message) override { all += message + "\n"; }
    std::string all;
};

class FacilityEndToEndTest : public FacilityHostTest {
protected:
    void TearDown() override {
        if (host) host->removeObserver(errors);
        FacilityHostTest::TearDown();
    }

    ScriptId load() {
        ScriptId id = host->loadScript(DECKCUE_PLUGIN_PATH, "");
        return id;
    }

    std::string panelText(ScriptId id, const std::string& control, const std::string& property = "text") {
        return host->panels(id).property("1", control, property).value_or("<none>");
    }

    HostErrors errors;
};

TEST_F(FacilityEndToEndTest, ExampleFacilityRecordsWhenTheStudioGoesToTransmit) {
    panelhost::copyFacilityFolder(panelhost::exampleFacilityDir(), facilityDir());
    makeHost(true);
    host->addObserver(errors);
    Facility facility(*host);
    facility.start();

    const ScriptId id = load();
    host->sendParentMessage(id, "instance=studio1_rot");
    host->runFor(2500);
    EXPECT_THAT(panelText(id, "logger"), EndsWith("Startup initialisation complete."));
    EXPECT_EQ(panelText(id, "HD_Transport"), "stopped");
    EXPECT_EQ(panelText(id, "Disk1_01"), "mounted");
    EXPECT_EQ(panelText(id, "Disk1_02"), "14400");

    facility.studio(0).set(StudioStatus::transmit);
    host->runFor(1000);
    panelhost::Recorder& recorder = facility.recorder(0);
    EXPECT_EQ(recorder.transport(), Transport::record);
    EXPECT_THAT(recorder.clipName(), StartsWith("ZiD_Rot_2024-03-05T09-00-02"));
    EXPECT_EQ(host->slotValue(301, 1), "0");
    EXPECT_THAT(host->slotValue(301, 2), EndsWith("Recording"));
    EXPECT_EQ(panelText(id, "HD_Transport"), "record");
    EXPECT_EQ(panelText(id, "HD_ClipCount"), "1");

    // A driver in control stays silent on the watchdog slot: a whole minute
    // of watchdog words brings no report.
    host->runFor(60000);
    EXPECT_EQ(host->slotValue(301, 1), "0");
    // Recording since 2700 ms (the record delay after the studio's change),
    // now 63500 ms: sixty whole seconds counted down.
    EXPECT_EQ(panelText(id, "Disk1_02"), "14340");

    // Back to rehearse: the automatic stops the recorder.
    facility.studio(0).set(StudioStatus::rehearse);
    host->runFor(1000);
    EXPECT_EQ(recorder.transport(), Transport::stopped);
    EXPECT_EQ(errors.all, "");
}

TEST_F(FacilityEndToEndTest, LosingControlOfTheInfodriverIsReportedAndClearedByTheWatchdog) {
    panelhost::copyFacilityFolder(panelhost::exampleFacilityDir(), facilityDir());
    makeHost(true);
    Facility facility(*host);
    facility.start();
    const ScriptId id = load();
    host->sendParentMessage(id, "instance=studio1_rot");
    host->runFor(2500);

    facility.recorder(0).faults()->apply(FaultCall::make("lose-control"));
    host->runFor(30000);  // the first watchdog word comes back from the internal device
    EXPECT_EQ(host->slotValue(301, 1), "6");
    EXPECT_THAT(host->slotValue(301, 2), HasSubstr("Hdk Infodriver INTERNAL. Hyperdeck driver fail?"));

    facility.recorder(0).faults()->apply(FaultCall::make("regain-control"));
    host->runFor(60000);  // one silent period, then the clearing tick
    EXPECT_EQ(host->slotValue(301, 1), "0");
    EXPECT_EQ(host->slotValue(301, 2), "Infodriver issue cleared");
}

TEST_F(FacilityEndToEndTest, SeveralAutomaticsInOneHostEachDriveTheirOwnRecorder) {
    panelhost::GeneratedFacility layout;
    layout.count = 3;
    layout.recorderOffset = 100;  // the automatic's commands move with the offset
    panelhost::writeGeneratedFacility(facilityDir(), layout);
    makeHost(true);
    host->addObserver(errors);
    Facility facility(*host);
    facility.start();

    ScriptId ids[3];
    for (int k = 1; k <= 3; ++k) {
        ids[k - 1] = load();
        host->sendParentMessage(ids[k - 1], "instance=" + panelhost::generatedCompositeName(k));
    }
    host->runFor(2500);
    facility.studio(1).set(StudioStatus::transmit);
    host->runFor(1000);

    EXPECT_EQ(facility.recorder(0).transport(), Transport::stopped);
    EXPECT_EQ(facility.recorder(1).transport(), Transport::record);
    EXPECT_EQ(facility.recorder(2).transport(), Transport::stopped);
    EXPECT_EQ(host->slotValue(panelhost::generatedErrorDevice(2), 1), "0");
    EXPECT_THAT(host->slotValue(panelhost::generatedErrorDevice(2), 2), EndsWith("Recording"));
    EXPECT_EQ(host->slotValue(panelhost::generatedErrorDevice(1), 2), "") << "automatic 1 saw nothing";
    EXPECT_EQ(panelText(ids[1], "HD_Transport"), "record");
    EXPECT_EQ(panelText(ids[0], "HD_Transport"), "stopped");
    EXPECT_EQ(errors.all, "");
}

}  // namespace
}  // namespace panelhost_test
