// The built deckcue.dll, loaded and driven as a host built with the maker's
// compiler drives it: the export found by name, every further call through
// a slot number of the script's table (slot 1 notify, slot 0 with flags 1
// to destroy), thiscall throughout, and the host itself a table of thiscall
// entries. The real Windows calls and clock serve the plug-in here, so
// times are checked to lie between readings of the clock taken around the
// call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"
#include "platform/windows/winapi.h"
#include "tests/testkit/facility_documents.h"
#include "tests/testkit/recording_host.h"
#include "tests/testkit/scratch.h"
#include "tests/windows/maker_abi.h"
#include "tests/windows/real_clock_text.h"
#include "tests/windows/standin_controls/winapi_testing.h"

using Commands = std::vector<std::string>;

namespace {

using real_clock_text::sortableNow;
using real_clock_text::sortableStamp;

// The plug-in beside the test program, as it is installed beside a host.
velk_load_client_script_fn loadEntry() {
    static const HMODULE plugin = LoadLibraryA("deckcue.dll");
    if (plugin == nullptr) {
        ADD_FAILURE() << "cannot load deckcue.dll beside the test program (error " << GetLastError() << ")";
        return nullptr;
    }
    const FARPROC entry = GetProcAddress(plugin, "load_velk_client_script");
    if (entry == nullptr) ADD_FAILURE() << "deckcue.dll has no load_velk_client_script";
    return reinterpret_cast<velk_load_client_script_fn>(reinterpret_cast<void*>(entry));
}

// A clip name's date "yyyy-MM-ddThh-mm-ss" in the sortable form, to the second.
std::string sortableClipTime(const std::string& clipTime) {
    if (clipTime.size() != 19 || clipTime[10] != 'T') return "";
    return clipTime.substr(0, 10) + " " + clipTime.substr(11, 2) + ":" + clipTime.substr(14, 2) + ":" +
           clipTime.substr(17, 2);
}

void collectDebugText(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

class MakerHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.path().empty());
        for (const char* folder : {"facility", "facility/studio1", "facility/studio1/config", "facility/studio1/logs"}) {
            ASSERT_TRUE(root.makeFolder(folder)) << folder;
        }
        env.set("CC_ROOT", root / "facility");
        env.set("CC_SYSTEM", "studio1");
        env.clear("VELK_CONFIG_DIR");
        // The C runtime reads TZ in a format of its own; without it, the clip
        // names' clock takes the system's zone, as GetLocalTime does.
        env.clear("TZ");
        _tzset();
        ASSERT_TRUE(root.write(
            "facility/studio1/config/instances.xml",
            facility_documents::instancesDocument(facility_documents::compositeWithMembers(facility_documents::studio1Rot()))));
        recorder.setInstance("hyperdeck_1", 12, 0);
        recorder.setInstance("studio1_txstat", 20, 7);
        recorder.setInstance("rot_error_flag", 30, 1);
        recorder.setInstance("rot_error_msg", 30, 2);
    }

    void TearDown() override {
        if (script != nullptr) destroy();
        recorder.expectAllRepliesHandedBack();
        EXPECT_EQ(maker::Host::strayCalls(), 0) << "the plug-in called the host with another `this`";
        EXPECT_EQ(host.reservedCalls(), 0) << "the script uses only slot 1 of the host";
    }

    void create(velk_host* hostArgument) {
        const velk_load_client_script_fn load = loadEntry();
        ASSERT_NE(load, nullptr);
        script = load(hostArgument, "");
        ASSERT_NE(script, nullptr);
    }
    void create() { create(host.asHostArgument()); }
    void destroy() {
        void* const address = script;
        EXPECT_EQ(maker::destroy(script, 1u), address);
        script = nullptr;
    }
    void revertive(int device, int slot, const std::string& value) {
        std::vector<char> record(sizeof(velk_revertive_record) + value.size() + 1, '\0');
        const velk_revertive_record header{device, 0, slot, 0};
        std::memcpy(record.data(), &header, sizeof header);
        std::memcpy(record.data() + sizeof header, value.c_str(), value.size() + 1);
        EXPECT_EQ(maker::notify(script, record.data(), VELK_NOTIFY_REVERTIVE), nullptr);
    }
    void tick(intptr_t timer) {
        EXPECT_EQ(maker::notify(script, reinterpret_cast<void*>(timer), VELK_NOTIFY_TIMER), nullptr);
    }
    // A parent message; its reply ("" for none) is handed back with kind 5.
    std::string message(const char* text) {
        const char* reply = maker::notify(script, const_cast<char*>(text), VELK_NOTIFY_PARENT_MESSAGE);
        if (reply == nullptr) return "";
        const std::string copy = reply;
        EXPECT_EQ(maker::notify(script, const_cast<char*>(reply), VELK_NOTIFY_RELEASE), nullptr);
        return copy;
    }
    // Resolves the instance, answers the polls and passes the start-up test.
    void bringUp() {
        create();
        message("instance=studio1_rot");
        revertive(12, 1, "connected");
        revertive(12, 3, "stopped");
        revertive(12, 12, "mounted");
        revertive(12, 14, "1000");
        revertive(20, 7, "0");
        recorder.clearCalls();
        tick(1);
        ASSERT_FALSE(recorder.commands().empty());
        EXPECT_NE(recorder.commands().back().find("Startup initialisation complete.' '1' 'logger'"), std::string::npos)
            << recorder.commands().back();
        recorder.clearCalls();
    }

    std::string logBytes() const { return root.read("facility/studio1/logs/Deckcue/Deckcue.log"); }

    scratch::Folder root;
    scratch::Environment env;
    RecordingHost recorder;
    maker::Host host{recorder};
    void* script = nullptr;
};

TEST_F(MakerHostTest, TransmissionThroughSlotNumbers) {
    create();
    EXPECT_EQ(recorder.commands(), (Commands{"PS '1' 'status.velk_ui'", "ET 1 2000"}));
    destroy();
    recorder.clearCalls();

    bringUp();
    const std::string before = sortableNow();
    revertive(20, 7, "2");
    const std::string after = sortableNow();
    const Commands request = recorder.commands();
    ASSERT_EQ(request.size(), 5u);
    EXPECT_EQ(request[0], "ET 3 3000");
    EXPECT_EQ(request[1], "ET 2 500");
    // "IW 12 'ZiD_Rot_yyyy-MM-ddThh-mm-ss' 5 0", at the time of the request.
    const std::string prefix = "IW 12 'ZiD_Rot_";
    const std::string suffix = "' 5 0";
    ASSERT_EQ(request[2].size(), prefix.size() + 19 + suffix.size()) << request[2];
    EXPECT_EQ(request[2].substr(0, prefix.size()), prefix);
    EXPECT_EQ(request[2].substr(prefix.size() + 19), suffix);
    const std::string clipTime = sortableClipTime(request[2].substr(prefix.size(), 19));
    EXPECT_LE(before.substr(0, 19), clipTime) << request[2];
    EXPECT_GE(after.substr(0, 19), clipTime) << request[2];

    recorder.clearCalls();
    revertive(12, 3, "record");
    const Commands confirmed = recorder.commands();
    ASSERT_GE(confirmed.size(), 4u);
    EXPECT_EQ(confirmed[2], "IW 30 '0' 1 0");
    EXPECT_EQ(confirmed[3], "IW 30 'Recording' 2 0");

    recorder.clearCalls();
    destroy();
    EXPECT_EQ(recorder.commands(), (Commands{"IU 12", "IU 20", "AS"}));
}

TEST_F(MakerHostTest, ParentMessageRepliesAndOtherKindsThroughSlotOne) {
    create();
    EXPECT_EQ(message("_events"), "notify=*");
    EXPECT_EQ(message("_commands"), "myParam=[value]");
    EXPECT_EQ(maker::notify(script, nullptr, VELK_NOTIFY_RELEASE), nullptr) << "a null hand-back is ignored";
    const int32_t otherKinds[] = {0, 8, -1, VELK_NOTIFY_KIND6, VELK_NOTIFY_KIND7};
    for (int32_t kind : otherKinds) {
        SCOPED_TRACE(kind);
        int data = 0;
        EXPECT_EQ(maker::notify(script, &data, kind), nullptr);
    }
}

TEST_F(MakerHostTest, LogLinesEndInCarriageReturnLineFeedOnDisk) {
    const std::string before = sortableNow();
    create();
    destroy();
    create();
    destroy();
    const std::string after = sortableNow();

    const std::string bytes = logBytes();
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "the file ends in CR LF";
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << "no line end without its CR: " << line;
        const std::string stamp = sortableStamp(line);
        ASSERT_FALSE(stamp.empty()) << line;
        EXPECT_LE(before, stamp);
        EXPECT_GE(after, stamp);
        messages.push_back(line.substr(24));
    }
    ASSERT_GE(messages.size(), 6u);
    EXPECT_EQ(messages.front(), "Log opened");
    EXPECT_EQ(messages.back(), "Log closed");
    int opened = 0;
    for (const std::string& message : messages) opened += message == "Log opened" ? 1 : 0;
    EXPECT_EQ(opened, 2) << "the second script appends to the first one's file";
}

TEST_F(MakerHostTest, OverlongRecordValueWarnsOnTheDebuggerOutputAndGoesOutWhole) {
    const std::string stem(260, 's');
    ASSERT_TRUE(root.write("facility/studio1/config/object_settings.xml",
                           "<object_settings><object id=\"deckcue_stem\"><setting id=\"stemName\" value=\"" + stem +
                               "\"/></object></object_settings>\n"));
    bringUp();
    std::vector<std::string> debugTexts;
    winapi_set_debug_sink(&collectDebugText, &debugTexts);
    revertive(20, 7, "2");
    winapi_set_debug_sink(nullptr, nullptr);

    EXPECT_EQ(debugTexts, Commands{"The IW string is too long (max 256 chars)\n"});
    const Commands request = recorder.commands();
    ASSERT_GE(request.size(), 3u);
    EXPECT_EQ(request[2].substr(0, 7 + stem.size()), "IW 12 '" + stem);
}

TEST_F(MakerHostTest, WithoutAHostNothingIsSentAndTeardownHolds) {
    create(nullptr);
    EXPECT_EQ(message("_events"), "notify=*");
    tick(1);
    destroy();
    EXPECT_EQ(recorder.calls().size(), 0u);
}

}  // namespace
