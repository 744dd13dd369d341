// The worst on-air fault of a deck's link, end to end: the Deckcue plug-in
// loaded as `panelhost run` loads it (the run mode's session and event
// loop, in real time), its recorder instance pointed at the
// hyperdeck-emulator program, which goes off line (a deck restarting, a
// cable) just before the studio goes to air and comes back 6 s later, on
// air. What must hold is what the facility sees: the deck ends up
// recording, and the error flag never says 0 while nothing records.
//
// Real time, as a user runs it: about 2 s of start-up test, the 6 s
// outage, then the driver's next attempt (at most its longest wait, 3 s)
// and the automatic's answer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "panelhost/app/run_loop.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "tests/panelhost/end_to_end/emulator_program.h"
#include "tests/testkit/scratch.h"

namespace {

using panelhost::app::LoopClock;
using panelhost::app::RunLoop;
using panelhost::session::RunSession;
using std::chrono::milliseconds;

constexpr int32_t kRecorder = 101;     // the example facility's hyperdeck_1
constexpr int32_t kErrorDevice = 301;  // rot_error_flag is slot 1, rot_error_msg slot 2

// Every status the automatic writes, with what the deck's transport slot
// said at that moment; once on air, a 0 while it did not say "record" is a
// broken promise.
class FlagWatch final : public panelhost::HostObserver {
public:
    explicit FlagWatch(const panelhost::Host& host) : host_(host) {}
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override {
        if (device == kErrorDevice && slot == 1) {
            const std::string transport = host_.slotValue(kRecorder, 3);
            reports.push_back({value, "", transport, onAir});
            if (onAir && value == "0" && transport != "record") ++zerosWhileNotRecording;
        }
        if (device == kErrorDevice && slot == 2 && !reports.empty()) reports.back().message = value;
    }
    struct Report {
        std::string flag;
        std::string message;
        std::string transport;  // the deck's, as published when the flag was written
        bool onAir;
    };
    std::vector<Report> reports;
    bool onAir = false;
    int zerosWhileNotRecording = 0;

private:
    const panelhost::Host& host_;
};

std::ostream& operator<<(std::ostream& out, const std::vector<FlagWatch::Report>& reports) {
    for (const FlagWatch::Report& report : reports) {
        std::string message = report.message;
        while (!message.empty() && message.back() == '\n') message.pop_back();
        out << "\n  " << report.flag << " \"" << message << "\" (transport " << report.transport
            << (report.onAir ? ", on air)" : ")");
    }
    return out;
}

class DeckOutage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        panelhost::copyFacilityFolder(panelhost::exampleFacilityDir(), folder / "facility");
        emulator = std::make_unique<panelhost_test::EmulatorProgram>(io, HYPERDECK_EMULATOR_PATH,
                                                                     std::vector<std::string>{"--verbose"});
        ASSERT_NE(emulator->port(), 0) << "the emulator named no port" << emulator->allOutput();
    }
    void TearDown() override {
        loop.reset();
        if (session) session->host().removeObserver(*watch);
        session.reset();
        emulator.reset();
    }

    // As `panelhost run --hyperdeck hyperdeck_1=127.0.0.1:PORT` does, with
    // the driver's own timings.
    void startAutomatic() {
        session = std::make_unique<RunSession>(
            clock, panelhost::session::SessionSettings{DECKCUE_PLUGIN_PATH, folder / "facility", {}});
        panelhost::FacilitySettings settings;
        settings.io = &io;
        settings.deckAddresses = {{"hyperdeck_1", "127.0.0.1:" + std::to_string(emulator->port())}};
        session->facility().reset(settings);
        watch = std::make_unique<FlagWatch>(session->host());
        session->addObserver(*watch);
        session->setRecorderNarrator([this](const std::string& line) { narration.push_back(line); });
        session->facility().start();
        loop = std::make_unique<RunLoop>(io, session->host(), clock);
        perform("load");
        perform("instance studio1_rot");
        ASSERT_TRUE(waitFor([this] { return connection() == "connected" && startedUp(); }, milliseconds(5000)))
            << "connection \"" << connection() << "\"" << said();
    }
    void perform(const std::string& command) {
        const panelhost::scenario::Step step = panelhost::scenario::parseCommand(command);
        std::ostringstream out;
        session->perform(std::get<panelhost::scenario::Action>(step.what), out);
    }
    bool waitFor(const std::function<bool()>& done, milliseconds timeout) { return loop->runUntil(done, timeout); }
    std::string connection() const { return session->host().slotValue(kRecorder, 1); }
    std::string transport() const { return session->host().slotValue(kRecorder, 3); }
    bool startedUp() const {
        const auto text = session->host().panels(*session->automatic()).property("1", "logger", "text");
        return text && text->find("Startup initialisation complete.") != std::string::npos;
    }
    std::string said() const {
        std::string text;
        for (const std::string& line : narration) text += "\n  recorder: " + line;
        return text + emulator->allOutput();
    }

    scratch::Folder folder;
    asio::io_context io;
    LoopClock clock;
    std::unique_ptr<panelhost_test::EmulatorProgram> emulator;
    std::vector<std::string> narration;
    std::unique_ptr<FlagWatch> watch;
    std::unique_ptr<RunSession> session;
    std::unique_ptr<RunLoop> loop;
};

TEST_F(DeckOutage, ASixSecondOutageAtTheTopOfATransmissionEndsRecordingWithNoZeroWhileNothingRecords) {
    startAutomatic();
    perform("studio 1");

    // The deck goes off line, and the studio goes to air as the link is lost.
    emulator->say("fault offline on");
    ASSERT_TRUE(waitFor([&] { return connection() == "disconnected"; }, milliseconds(2000))) << said();
    const auto outage = std::chrono::steady_clock::now();
    watch->onAir = true;
    perform("studio 2");
    waitFor([] { return false; },
            std::chrono::duration_cast<milliseconds>(milliseconds(6000) - (std::chrono::steady_clock::now() - outage)));
    emulator->say("fault offline off");
    ASSERT_TRUE(waitFor([&] { return emulator->saw("back on line"); }, milliseconds(1000))) << said();

    // Found again within the driver's longest wait, the automatic then
    // records: allow that wait, the set-up, and its 3.5 s to start.
    EXPECT_TRUE(waitFor([&] { return transport() == "record"; }, milliseconds(3000 + 3500)))
        << "nothing records after the link came back; reports:" << watch->reports << said();
    EXPECT_TRUE(emulator->saw("< record: name: ZiD_Rot_")) << said();
    // The recording confirmed where the facility reads it.
    EXPECT_TRUE(waitFor([&] { return !watch->reports.empty() && watch->reports.back().message == "Recording"; },
                        milliseconds(500)))
        << watch->reports;
    EXPECT_EQ(watch->zerosWhileNotRecording, 0)
        << "the error flag said 0 on air while the deck did not record; reports:" << watch->reports;
}

}  // namespace
