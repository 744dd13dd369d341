// The built plug-in loaded into the host by path, against a scratch facility.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "panelhost/core/host.h"
#include "tests/testkit/facility_documents.h"
#include "tests/testkit/scratch.h"

using panelhost::Host;
using panelhost::ScriptId;

namespace {

// Two automatics, each member placed by its own device and offset.
std::string instances() {
    using namespace facility_documents;
    // The ids given here must match the member elements below, which supply the device and offset
    // of each.
    const Composite studio2{"studio2_rot", "hyperdeck_2", "studio2_txstat", "rot2_error_flag", "rot2_error_msg"};
    // An offset shifts the slots: hyperdeck_2 sits on device 102 at offset 100, so its slot 1 is
    // 102:101. The two txstat members share device 201 and are told apart by their offsets, 10 and
    // 20.
    return instancesDocument(compositeElement(studio1Rot()) + compositeElement(studio2) +
                             memberElement("hyperdeck_1", 101, 0) + memberElement("studio1_txstat", 201, 10) +
                             memberElement("rot_error_flag", 301, 1) + memberElement("rot_error_msg", 301, 2) +
                             memberElement("hyperdeck_2", 102, 100) + memberElement("studio2_txstat", 201, 20) +
                             memberElement("rot2_error_flag", 302, 1) + memberElement("rot2_error_msg", 302, 2));
}

// Faults of the script's own doing, as opposed to panel warnings.
bool isFault(const std::string& message) {
    // Faults are recognised by words in the message, so a change to the host's wording has to be
    // followed here, or a fault would go uncounted.
    for (const char* fault : {"malformed", "unknown host command", "handed back", "not in a call", "failed"}) {
        if (message.find(fault) != std::string::npos) return true;
    }
    return false;
}

// Keeps less than the host reports: commands sent with mode 0, revertives without their value, and
// errors that count as faults. This lets the tests compare an exact command list and an exact
// number of revertives.
class Recorder : public panelhost::HostObserver {
public:
    void onCommand(ScriptId id, const std::string& text, int32_t mode) override {
        if (mode == 0) commands.push_back(std::to_string(id) + " " + text);
    }
    void onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string&) override {
        revertives.push_back(std::to_string(id) + " " + std::to_string(device) + ":" + std::to_string(slot));
    }
    void onHostError(ScriptId, const std::string& message) override {
        if (isFault(message)) faults.push_back(message);
    }
    std::vector<std::string> commands, revertives, faults;
};

// Answers the record and stop commands as a recorder does, at once.
class InstantRecorder : public panelhost::SlotDriver {
public:
    void onWrite(Host& host, int32_t device, int32_t slot, const std::string& value, bool) override {
        // The slot numbers are used as they come, which fits hyperdeck_1 at offset 0. A clip name
        // on slot 5 is answered on slot 3. The answer is published inside the write, so no virtual
        // time passes between the two.
        if (slot == 5) {
            clips.push_back(value);
            // Slot 3 carries both directions: stop is written to it, and the resulting state is
            // published on it.
            host.publish(device, 3, "record");
        } else if (slot == 3 && value == "stop") {
            host.publish(device, 3, "stopped");
        }
    }
    std::vector<std::string> clips;
};

// Runs the built plug-in, not a fake script, in a host on virtual time. The tests watch it from
// outside, through slots, panels, timers, recorded commands and its log file.
class PluginInHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The facility is a subfolder of the scratch folder and must exist before its own
        // subfolders can be made.
        ASSERT_TRUE(root.makeFolder("studio"));
        ASSERT_TRUE(root.makeFolder("studio/config"));
        ASSERT_TRUE(root.makeFolder("studio/panels"));
        ASSERT_TRUE(root.write("studio/config/instances.xml", instances()));
        // This stem returns at the front of the clip name in the recording test.
        ASSERT_TRUE(
            root.write("studio/config/object_settings.xml", facility_documents::stemSettingDocument("ZiD_Rot_")));
        // Lists the controls the tests read. A put to another control would bring a panel warning,
        // which isFault does not count.
        ASSERT_TRUE(root.write("studio/panels/status.velk_ui",
                               "control logger\n  text =\ncontrol Hdk_InstanceName\n  text =\n"
                               "control Hdk_InfoID\n  text =\ncontrol RehTx_InfoOffset\n  text =\n"));
        panelhost::HostSettings settings;
        settings.facilityDir = root / "studio";
        host.reset(new Host(clock, settings));
        // Added before a script is loaded, so commands and faults from the load itself are
        // recorded too.
        host->addObserver(recorder);
    }
    // Ends the host while the clock, the recorder and the folder still exist.
    void TearDown() override { host.reset(); }

    // Reads the file anew at each call, so it shows the log as it stands at that moment.
    std::string log() const { return root.read("studio/logs/Deckcue/Deckcue.log"); }

    scratch::Folder root;
    panelhost::VirtualClock clock;
    Recorder recorder;
    std::unique_ptr<Host> host;
};

TEST_F(PluginInHost, ComesToLifeRegistersAndPollsAndWritesThePanel) {
    const ScriptId id = host->loadScript(DECKCUE_PLUGIN, "");
    EXPECT_TRUE(host->panels(id).isShown("1"));
    EXPECT_TRUE(host->timerRunning(id, 1)) << "the start-up timer";
    // rfind with position 0 can match only at the very start, so this checks how the log begins.
    // The time is the virtual clock's start.
    EXPECT_EQ(log().rfind("05/03/2024 09:00:00.000 Log opened", 0), 0u) << log();

    // The message names the composite, and the instance table leads from there to devices 101, 201
    // and 301, which are checked below.
    EXPECT_EQ(host->sendParentMessage(id, "instance=studio1_rot"), "");
    for (int slot = 1; slot <= 17; ++slot) EXPECT_TRUE(host->isRegistered(id, 101, slot)) << slot;
    EXPECT_TRUE(host->isRegistered(id, 101, 50));
    EXPECT_TRUE(host->isRegistered(id, 101, 4096));
    // 18 is the first slot past the block from 1 to 17.
    EXPECT_FALSE(host->isRegistered(id, 101, 18));
    EXPECT_TRUE(host->isRegistered(id, 201, 10));
    // 17 + 1 + 1 = 19. Slot 4096 is registered as well but is not among those polled.
    EXPECT_EQ(recorder.revertives.size(), 19u) << "17 status slots, the clip count and the studio slot were polled";
    EXPECT_EQ(host->timerPeriod(id, 5), std::optional<int64_t>(30000)) << "the watchdog";
    EXPECT_EQ(host->slotValue(301, 1), "0");
    EXPECT_EQ(host->panels(id).property("1", "Hdk_InstanceName", "text"), std::optional<std::string>("hyperdeck_1"));
    EXPECT_EQ(host->panels(id).property("1", "Hdk_InfoID", "text"), std::optional<std::string>("101"));
    EXPECT_EQ(host->panels(id).property("1", "RehTx_InfoOffset", "text"), std::optional<std::string>("10"));
    EXPECT_TRUE(recorder.faults.empty()) << recorder.faults.front();
}

TEST_F(PluginInHost, RecordsOnTransmitThroughADriver) {
    InstantRecorder deck;
    // The driver and the slot values are in place before the plug-in loads, so its first polls
    // find a connected and stopped recorder.
    host->attachDriver(101, deck);
    host->publish(101, 1, "connected");
    host->publish(101, 3, "stopped");
    host->publish(101, 12, "mounted");
    host->publish(101, 14, "7200");
    host->publish(201, 10, "0");
    const ScriptId id = host->loadScript(DECKCUE_PLUGIN, "");
    host->sendParentMessage(id, "instance=studio1_rot");
    host->runFor(2500);  // past the start-up test
    // The studio slot goes from 0 to 2 at virtual 2500 ms, when the start-up phase is over.
    host->publish(201, 10, "2");
    host->runFor(100);
    // Fatal, since clips[0] is read next.
    ASSERT_EQ(deck.clips.size(), 1u);
    // 2500 ms after 09:00:00 is 09:00:02.5, and the name keeps whole seconds.
    EXPECT_EQ(deck.clips[0], "ZiD_Rot_2024-03-05T09-00-02") << "the clip name follows virtual time";
    EXPECT_EQ(host->slotValue(301, 1), "0");
    const std::string message = host->slotValue(301, 2);
    // Recording has nine letters, so this compares the end of the message and leaves open what
    // comes before it.
    EXPECT_EQ(message.substr(message.size() - 9), "Recording") << message;
    EXPECT_TRUE(recorder.faults.empty()) << recorder.faults.front();
}

TEST_F(PluginInHost, AnInternalRecorderDeviceEchoesTheWatchdogWord) {
    const ScriptId id = host->loadScript(DECKCUE_PLUGIN, "");
    host->sendParentMessage(id, "instance=studio1_rot");
    // One full watchdog period: the run ends at the very moment the timer falls due, which the log
    // line below shows as 09:00:30.000.
    host->runFor(30000);
    // No driver is attached to device 101, so the word the plug-in wrote is simply the slot's
    // value and comes back to it.
    EXPECT_EQ(host->slotValue(101, 4096), "pong");
    EXPECT_EQ(host->slotValue(301, 1), "6") << "the echo is taken as no driver in control";
    EXPECT_NE(log().find("09:00:30.000 Hdk Infodriver INTERNAL. Hyperdeck driver fail?"), std::string::npos) << log();
}

TEST_F(PluginInHost, DestroyingUnregistersAndSaysGoodbye) {
    const ScriptId id = host->loadScript(DECKCUE_PLUGIN, "");
    host->sendParentMessage(id, "instance=studio1_rot");
    // Drops the commands of the start-up, so the list below holds the teardown alone.
    recorder.commands.clear();
    host->destroyScript(id);
    // One IU for each device is enough, however many slots were registered on it, and AS comes
    // last. The list holds no ET, yet timer 5 no longer runs afterwards.
    EXPECT_EQ(recorder.commands, (std::vector<std::string>{"1 IU 101", "1 IU 201", "1 AS"}));
    // These queries answer false for a destroyed script.
    EXPECT_FALSE(host->isRegistered(id, 101, 1));
    EXPECT_FALSE(host->timerRunning(id, 5));
    EXPECT_NE(log().find("Log closed"), std::string::npos);
    EXPECT_TRUE(recorder.faults.empty()) << recorder.faults.front();
}

TEST_F(PluginInHost, TwoAutomaticsInOneHostKeepTheirOwnState) {
    const ScriptId first = host->loadScript(DECKCUE_PLUGIN, "");
    // Both are loaded before either learns its instance, so state shared inside the plug-in would
    // show as one taking over the other's names and devices.
    const ScriptId second = host->loadScript(DECKCUE_PLUGIN, "");
    host->sendParentMessage(first, "instance=studio1_rot");
    host->sendParentMessage(second, "instance=studio2_rot");
    EXPECT_TRUE(host->isRegistered(first, 101, 1));
    EXPECT_FALSE(host->isRegistered(first, 102, 101));
    // Offset 100 plus slot 1 gives 101.
    EXPECT_TRUE(host->isRegistered(second, 102, 101));
    EXPECT_TRUE(host->isRegistered(second, 201, 20));
    EXPECT_EQ(host->panels(first).property("1", "Hdk_InstanceName", "text"),
              std::optional<std::string>("hyperdeck_1"));
    EXPECT_EQ(host->panels(second).property("1", "Hdk_InstanceName", "text"),
              std::optional<std::string>("hyperdeck_2"));
    EXPECT_EQ(host->slotValue(302, 1), "0");
    host->destroyScript(first);
    EXPECT_TRUE(host->isRegistered(second, 102, 101)) << "the other automatic lives on";
    // Long enough for the second script's watchdog to come round after the first script has gone.
    host->runFor(30000);
    // Slot 4096 is used as it stands; the offset of 100 is not added to it.
    EXPECT_EQ(host->slotValue(102, 4096), "pong");
    EXPECT_TRUE(recorder.faults.empty()) << recorder.faults.front();
}

}  // namespace
