#include "tests/automatic/deckcue_fixture.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/testkit/facility_documents.h"
#include "tests/testkit/plugin_loader.h"
#include "winapi_testing.h"

const char* const fixedStamp = "05/03/2024 14:07:09.045 ";
const char* const fixedClipName = "ZiD_Rot_2024-03-05T14-07-09";

namespace {

void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

}  // namespace

void DeckcueTest::SetUp() {
    ASSERT_FALSE(root_.path().empty());
    makeFolder(root_ / "facility");
    makeFolder(root_ / "facility/studio1");
    makeFolder(configDir());
    makeFolder(root_ / "facility/studio1/logs");
    env.set("CC_ROOT", root_ / "facility");
    env.set("CC_SYSTEM", "studio1");
    env.clear("VELK_CONFIG_DIR");

    const SYSTEMTIME fixed{2024, 3, 2, 5, 14, 7, 9, 45};
    winapi_fix_local_time(&fixed);
}

void DeckcueTest::TearDown() {
    destroy();
    host.expectAllRepliesHandedBack();
    winapi_fix_local_time(nullptr);
    // The variables go back as they were when the fixture is destroyed.
    if (!scratch::removeTree(root_.path())) ADD_FAILURE() << "could not remove " << root_.path();
}

std::string DeckcueTest::configDir() const { return root_ / "facility/studio1/config"; }

std::string DeckcueTest::logPath() const { return root_ / "facility/studio1/logs/Deckcue/Deckcue.log"; }

void DeckcueTest::writeInstances(const std::string& elements) {
    writeFile(configDir() + "/instances.xml", facility_documents::instancesDocument(elements));
}

void DeckcueTest::writeStandardInstances(const InstanceSetup& setup) {
    setup_ = setup;
    writeInstances(facility_documents::compositeWithMembers(facility_documents::studio1Rot()));
}

void DeckcueTest::writeStemSetting(const std::string& value) {
    writeFile(configDir() + "/object_settings.xml", facility_documents::stemSettingDocument(value));
}

void DeckcueTest::answerLookups(const InstanceSetup& setup) {
    setup_ = setup;
    host.setInstance("hyperdeck_1", setup.hyperdeckDevice, setup.hyperdeckOffset);
    host.setInstance("studio1_txstat", setup.studioDevice, setup.studioOffset);
    host.setInstance("rot_error_flag", setup.errorFlagDevice, setup.errorFlagOffset);
    host.setInstance("rot_error_msg", setup.errorMessageDevice, setup.errorMessageOffset);
}

void DeckcueTest::create() {
    velk_load_client_script_fn load = pluginEntryPoint();
    ASSERT_NE(load, nullptr);
    script = load(&host, "");
    ASSERT_NE(script, nullptr);
}

void DeckcueTest::destroy() {
    delete script;
    script = nullptr;
}

void DeckcueTest::revertive(int device, int slot, const std::string& value) {
    std::vector<char> record(sizeof(velk_revertive_record) + value.size() + 1, '\0');
    velk_revertive_record header{device, 0, slot, 0};
    std::memcpy(record.data(), &header, sizeof header);
    std::memcpy(record.data() + sizeof header, value.c_str(), value.size() + 1);
    EXPECT_EQ(script->notify(record.data(), VELK_NOTIFY_REVERTIVE), nullptr);
}

void DeckcueTest::tick(int timerId) {
    EXPECT_EQ(script->notify(reinterpret_cast<void*>(static_cast<intptr_t>(timerId)), VELK_NOTIFY_TIMER), nullptr);
}

std::string DeckcueTest::message(const char* text) {
    const char* reply = script->notify(const_cast<char*>(text), VELK_NOTIFY_PARENT_MESSAGE);
    if (reply == nullptr) return "";
    std::string copy(reply);
    EXPECT_FALSE(copy.empty()) << "an empty reply must reach the host as null";
    script->notify(const_cast<char*>(reply), VELK_NOTIFY_RELEASE);
    return copy;
}

void DeckcueTest::bringUp(const InstanceSetup& setup) { bringUpWith(setup, true); }

void DeckcueTest::bringUpWithoutProcessing(const InstanceSetup& setup) { bringUpWith(setup, false); }

void DeckcueTest::bringUpWith(const InstanceSetup& setup, bool processing) {
    writeStandardInstances(setup);
    answerLookups(setup);
    create();
    // The start-up test passes only when everything below came before it.
    if (!processing) tick(1);
    message("instance=studio1_rot");
    hyperdeck(1, "connected");
    hyperdeck(3, "stopped");
    hyperdeck(12, "mounted");
    hyperdeck(14, "1000");
    // Without processing the studio stays unheard: its first value would
    // finish the start-up late.
    if (processing) studio(0);
    tick(4);
    if (processing) tick(1);
    clearCommands();
}

std::vector<std::string> DeckcueTest::logLines() const {
    std::ifstream in(logPath(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> DeckcueTest::logMessages() const {
    // Any stamp of the form "dd/MM/yyyy hh:mm:ss.zzz ", not only the fixed
    // one: some tests move the clock on.
    const std::string shape = "00/00/0000 00:00:00.000 ";
    const auto isStamped = [&shape](const std::string& line) {
        if (line.size() < shape.size()) return false;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
            if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
        }
        return true;
    };
    std::vector<std::string> messages;
    for (const std::string& line : logLines()) messages.push_back(isStamped(line) ? line.substr(shape.size()) : line);
    return messages;
}

std::string DeckcueTest::loggedLine(const std::string& message) { return fixedStamp + message + "\n"; }

std::vector<std::string> DeckcueTest::statusReport(int code, const std::string& message,
                                                   const std::string& lastLine) const {
    const std::string codeText = std::to_string(code);
    return {
        "IW " + std::to_string(setup_.errorFlagDevice) + " '" + codeText + "' " +
            std::to_string(setup_.errorFlagOffset) + " 0",
        "IW " + std::to_string(setup_.errorMessageDevice) + " '" + message + "' " +
            std::to_string(setup_.errorMessageOffset) + " 0",
        "TP 'text=Status " + codeText + " => " + lastLine + "' '1' 'logger'",
    };
}
