// The panel host's core built for Windows: deckcue.dll loaded through the
// core's LoadLibrary branch and driven through one transmission, then
// destroyed with `delete`, as hosts built with GCC destroy a script. Under
// wine, the plug-in runs on the real clock while the host's timers follow
// a virtual one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelhost/core/host.h"
#include "tests/testkit/facility_documents.h"
#include "tests/testkit/scratch.h"

namespace {

// Answers the record command at once, as a recorder does.
class InstantRecorder : public panelhost::SlotDriver {
public:
    // Slot 5 is the record command here, and writes to other slots are ignored. The "record" state
    // is published on slot 3 of the same device before onWrite returns, so the recorder adds no
    // delay of its own.
    void onWrite(panelhost::Host& host, int32_t device, int32_t slot, const std::string& value, bool) override {
        if (slot == 5) {
            clips.push_back(value);
            host.publish(device, 3, "record");
        }
    }
    std::vector<std::string> clips;
};

// Each test keeps its host as a local of the test body, so the host is gone before root and env
// are destroyed.
class HostCoreOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.path().empty());
        // Parents come before their children, so each folder is made inside one that already
        // exists.
        for (const char* folder : {"studio", "studio/config", "studio/panels"}) ASSERT_TRUE(root.makeFolder(folder));
        namespace docs = facility_documents;
        const docs::Composite composite = docs::studio1Rot();
        // The two numbers given for each member are its device and slot. The test publishes and
        // reads by the same pairs, such as 201 and 10 for the transmission status, so a change
        // here must be made there too.
        ASSERT_TRUE(root.write("studio/config/instances.xml",
                               docs::instancesDocument(docs::compositeElement(composite) +
                                                       docs::memberElement(composite.hyperdeck, 101, 0) +
                                                       docs::memberElement(composite.studioStatus, 201, 10) +
                                                       docs::memberElement(composite.errorFlag, 301, 1) +
                                                       docs::memberElement(composite.errorMessage, 301, 2))));
        ASSERT_TRUE(root.write("studio/panels/status.velk_ui", "control logger\n  text =\n"));
        // The host sets these from the facility folder; they go back afterwards.
        env.clear("CC_ROOT");
        env.clear("CC_SYSTEM");
    }

    scratch::Folder root;
    scratch::Environment env;
};

TEST_F(HostCoreOnWindows, LoadsDeckcueDllAndRecordsOnTransmit) {
    panelhost::VirtualClock clock;
    panelhost::HostSettings settings;
    settings.facilityDir = root / "studio";
    panelhost::Host host(clock, settings);
    InstantRecorder deck;
    host.attachDriver(101, deck);
    // These states are published before the script is loaded, so its first polls already find a
    // connected, stopped and mounted recorder and a status of "0".
    host.publish(101, 1, "connected");
    host.publish(101, 3, "stopped");
    host.publish(101, 12, "mounted");
    host.publish(101, 14, "7200");
    host.publish(201, 10, "0");

    const panelhost::ScriptId id = host.loadScript("deckcue.dll", "");
    host.sendParentMessage(id, "instance=studio1_rot");
    // The plug-in sets its start-up timer 1 to 2000, so 2500 of virtual time carries the host past
    // it.
    host.runFor(2500);  // past the start-up test
    // Going from "0" to "2" is what starts the recording request.
    host.publish(201, 10, "2");
    host.runFor(100);
    ASSERT_EQ(deck.clips.size(), 1u);
    // A match of rfind at position 0 is a prefix test. The rest of the name comes from the real
    // clock, so it cannot be compared with a fixed text.
    EXPECT_EQ(deck.clips[0].rfind("ZiD_Rot_", 0), 0u) << deck.clips[0];
    EXPECT_EQ(host.slotValue(301, 1), "0");
    const std::string message = host.slotValue(301, 2);
    // "Recording" has 9 characters. With a shorter message, size() - 9 would wrap round and substr
    // would throw.
    ASSERT_GE(message.size(), 9u);
    EXPECT_EQ(message.substr(message.size() - 9), "Recording") << message;

    host.destroyScript(id);
    EXPECT_FALSE(host.isAlive(id));
    // The log is read only after destroyScript, since its closing line is written during
    // destruction. SetUp makes no logs folder, so finding the file also shows that the folder was
    // made during the run.
    const std::string log = root.read("studio/logs/Deckcue/Deckcue.log");
    const std::string closed = "Log closed\r\n";
    ASSERT_GE(log.size(), closed.size()) << log;
    EXPECT_EQ(log.substr(log.size() - closed.size()), closed) << "destroyed through delete, which closes the log";
}

TEST_F(HostCoreOnWindows, LoadFailuresAreClearHostErrors) {
    panelhost::VirtualClock clock;
    panelhost::HostSettings settings;
    settings.facilityDir = root / "studio";
    panelhost::Host host(clock, settings);
    // Each message is only the start of the expected error text, so whatever follows it, such as
    // the system's own reason after the colon, is left open.
    struct Case {
        const char* path;
        const char* message;
        const char* reason;
    } cases[] = {
        {"no_such_plugin.dll", "cannot load plug-in no_such_plugin.dll: ", "a file that is not there"},
        {"kernel32.dll", "kernel32.dll has no load_velk_client_script export", "a library without the export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            host.loadScript(c.path, "");
            // This records a failure without leaving the loop, so the remaining case still runs.
            ADD_FAILURE() << "loaded " << c.path;
        } catch (const panelhost::HostError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

}  // namespace
