// Drives the built plug-in as the host does: revertive records, timer ticks
// and parent-message texts through notify, with the recording host answering
// the instance lookups, a configuration fixture in a temporary folder, and a
// fixed clock so that clip names and log timestamps are exact.
#ifndef DECKCUE_TESTS_AUTOMATIC_DECKCUE_FIXTURE_H
#define DECKCUE_TESTS_AUTOMATIC_DECKCUE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"
#include "tests/testkit/recording_host.h"
#include "tests/testkit/scratch.h"

using Commands = std::vector<std::string>;

// The parts one after the other.
inline Commands join(std::initializer_list<Commands> parts) {
    Commands all;
    for (const Commands& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The panel writes of a studio-status indicator, status 0 to 3.
inline std::string indicatorOff(int status) {
    return "TP 'statesheet=TQ_Studio_OFF' '1' 'St_Stat_0" + std::to_string(status + 1) + "'";
}
inline std::string indicatorOn(int status) {
    return "TP 'statesheet=alarm_ok' '1' 'St_Stat_0" + std::to_string(status + 1) + "'";
}

// 5 March 2024, 14:07:09.045: every log line starts with this stamp.
extern const char* const fixedStamp;
// The clip name with the default stem at the fixed time.
extern const char* const fixedClipName;

struct InstanceSetup {
    int hyperdeckDevice = 12;
    int hyperdeckOffset = 0;
    int studioDevice = 20;
    int studioOffset = 7;
    int errorFlagDevice = 30;
    int errorFlagOffset = 1;
    int errorMessageDevice = 30;
    int errorMessageOffset = 2;
};

class DeckcueTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Configuration documents: instances.xml and object_settings.xml.
    void writeInstances(const std::string& elements);
    void writeStandardInstances(const InstanceSetup& setup = InstanceSetup());
    void writeStemSetting(const std::string& value);
    // Answers the four member lookups of the standard composite "studio1_rot".
    void answerLookups(const InstanceSetup& setup);

    // The script's life.
    void create();
    void destroy();
    void revertive(int device, int slot, const std::string& value);
    void tick(int timerId);
    // Sends a parent message and returns its reply ("" for none), handing
    // the reply buffer back with kind 5.
    std::string message(const char* text);

    // Resolves "studio1_rot", answers the polls and passes the start-up test
    // (transport "stopped", disk 1 "mounted" with ample time, studio status 0).
    void bringUp(const InstanceSetup& setup = InstanceSetup());
    // The same but lets the start-up test fail (no revertives before the tick)
    // and leaves the studio unheard, so that it is not finished late either.
    void bringUpWithoutProcessing(const InstanceSetup& setup = InstanceSetup());
    // A HyperDeck slot relative to its base offset.
    void hyperdeck(int slot, const std::string& value) {
        revertive(setup_.hyperdeckDevice, setup_.hyperdeckOffset + slot, value);
    }
    void studio(int status) { revertive(setup_.studioDevice, setup_.studioOffset, std::to_string(status)); }
    // A second goes by as the host would run it: two ticks of the record
    // retry timer, which paces record commands and ends a request's
    // windows. (Only that timer: the others keep their own tests' time.)
    void aSecondPasses() {
        tick(2);
        tick(2);
    }

    std::vector<std::string> commands() const { return host.commands(); }
    void clearCommands() { host.clearCalls(); }
    // Every line of the log file, timestamps included, without line ends.
    std::vector<std::string> logLines() const;
    // The lines of the log file after the fixed timestamp.
    std::vector<std::string> logMessages() const;
    std::string logPath() const;

    // The three commands of a status report to the standard error outputs.
    std::vector<std::string> statusReport(int code, const std::string& message,
                                          const std::string& lastLine) const;
    // A logged line as the error outputs carry it: stamp, message, newline.
    static std::string loggedLine(const std::string& message);

    RecordingHost host;
    velk_client_callback* script = nullptr;
    InstanceSetup setup_;
    // The temporary folder, and the variables set or cleared for the test.
    scratch::Folder root_;
    scratch::Environment env;

private:
    void bringUpWith(const InstanceSetup& setup, bool processing);
    std::string configDir() const;
};

#endif
