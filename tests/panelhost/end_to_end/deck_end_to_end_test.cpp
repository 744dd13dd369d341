// The Deckcue plug-in, loaded as `panelhost run` loads it, with the example
// facility's recorder instance pointed at the deck emulator on loopback:
// the run mode's session and event loop, the real-deck driver and the
// emulator all on one io_context, in real time. What the automatic does is
// read where a facility reads it, in its error outputs, and what the deck
// did in the emulator's own state.
//
// The waits are the automatic's own timings: its start-up test (2 s) before
// anything it reports, the transport answer (3 s), the record retries
// (21 of 500 ms); nothing waits longer than what it waits for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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
#include "panelhost/hyperdeck_emulator/server.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "tests/testkit/scratch.h"

namespace {

using panelhost::app::LoopClock;
using panelhost::app::RunLoop;
using panelhost::deckemu::Server;
using panelhost::deckemu::ServerOptions;
using panelhost::deckemu::Transport;
using panelhost::session::RunSession;
using std::chrono::milliseconds;

constexpr int32_t kRecorder = 101;       // the example facility's hyperdeck_1
constexpr int32_t kErrorDevice = 301;    // rot_error_flag is slot 1, rot_error_msg slot 2

// One status the automatic reported: the flag, then the message beside it.
struct Report {
    std::string flag;
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const std::vector<Report>& reports) {
    for (const Report& report : reports) out << "\n  " << report.flag << " \"" << report.message << "\"";
    return out;
}

// The automatic's reports, as written to its error outputs.
class Reports final : public panelhost::HostObserver {
public:
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override {
        if (device != kErrorDevice) return;
        if (slot == 1) all.push_back({value, ""});
        if (slot == 2 && !all.empty()) all.back().message = value;
    }
    // Whether the reports hold these, in this order (others between them).
    bool hold(const std::vector<Report>& expected) const {
        size_t next = 0;
        for (const Report& report : all) {
            if (next == expected.size()) break;
            if (report.flag == expected[next].flag &&
                report.message.find(expected[next].message) != std::string::npos) {
                ++next;
            }
        }
        return next == expected.size();
    }
    std::vector<Report> all;
};

class DeckEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        panelhost::copyFacilityFolder(panelhost::exampleFacilityDir(), folder / "facility");
        ServerOptions options;
        options.port = 0;
        server = std::make_unique<Server>(io, options);
        port = server->start().port();
    }

    void TearDown() override {
        loop.reset();
        session.reset();  // the automatic, then its deck's link
        server.reset();
    }

    // As `panelhost run --hyperdeck hyperdeck_1=127.0.0.1:PORT` does: the
    // session's facility built anew on the event loop, the automatic loaded
    // and given its instance; then the wait for the link and the start-up test.
    void startAutomatic() {
        session = std::make_unique<RunSession>(
            clock, panelhost::session::SessionSettings{DECKCUE_PLUGIN_PATH, folder / "facility", {}});
        panelhost::FacilitySettings settings;
        settings.io = &io;
        settings.deckAddresses = {{"hyperdeck_1", "127.0.0.1:" + std::to_string(port)}};
        settings.deckTiming.firstRetryMs = 100;  // a dropped link comes back soon
        session->facility().reset(settings);
        session->addObserver(reports);
        session->setRecorderNarrator([this](const std::string& line) { narration.push_back(line); });
        session->facility().start();
        loop = std::make_unique<RunLoop>(io, session->host(), clock);
        perform("load");
        perform("instance studio1_rot");
        ASSERT_TRUE(waitFor([this] { return connection() == "connected" && startedUp(); }, milliseconds(4000)))
            << "connection \"" << connection() << "\"" << narrated();
        ASSERT_TRUE(reports.hold({{"0", ""}})) << reports.all;
    }

    void perform(const std::string& command) {
        const panelhost::scenario::Step step = panelhost::scenario::parseCommand(command);
        std::ostringstream out;
        session->perform(std::get<panelhost::scenario::Action>(step.what), out);
    }

    bool waitFor(const std::function<bool()>& done, milliseconds timeout) { return loop->runUntil(done, timeout); }

    std::string connection() const { return session->host().slotValue(kRecorder, 1); }
    bool startedUp() const {
        const auto text = session->host().panels(*session->automatic()).property("1", "logger", "text");
        return text && text->find("Startup initialisation complete.") != std::string::npos;
    }
    // The clip names the automatic sent in record commands, oldest first.
    std::vector<std::string> clipsRequested() const {
        std::vector<std::string> clips;
        const std::string prefix = "IW " + std::to_string(kRecorder) + " '";
        const panelhost::scenario::RunList& sent = session->record().sent();
        for (size_t i = sent.firstKept(); i < sent.size(); ++i) {
            const std::string& text = sent[i].text;
            if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size() + 5 &&
                text.compare(text.size() - 5, 5, "' 5 0") == 0) {
                clips.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 5));
            }
        }
        return clips;
    }
    std::string narrated() const {
        std::string text;
        for (const std::string& line : narration) text += "\n  recorder: " + line;
        return text;
    }

    scratch::Folder folder;
    asio::io_context io;
    LoopClock clock;
    std::unique_ptr<Server> server;
    uint16_t port = 0;
    Reports reports;
    std::vector<std::string> narration;
    std::unique_ptr<RunSession> session;
    std::unique_ptr<RunLoop> loop;
};

TEST_F(DeckEndToEnd, TransmitRecordsOnTheDeckUnderTheAutomaticsClipNameAndRehearseStopsIt) {
    startAutomatic();
    const auto& deck = server->deck();
    const size_t clipsBefore = deck.slot(1).clips.size();

    perform("studio 1");
    perform("studio 2");
    ASSERT_TRUE(waitFor([&] { return reports.hold({{"0", "Recording"}}); }, milliseconds(2000)))
        << reports.all << narrated();
    EXPECT_EQ(deck.transport(), Transport::record);
    const std::vector<std::string> clips = clipsRequested();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].rfind("ZiD_Rot_", 0), 0u) << clips[0];
    ASSERT_EQ(deck.slot(1).clips.size(), clipsBefore + 1) << "one recording, on the active disk";
    EXPECT_EQ(deck.slot(1).clips.back(), clips[0]) << "the deck records under the automatic's name";
    EXPECT_EQ(session->host().slotValue(kRecorder, 3), "record");

    const size_t sentBefore = session->record().sent().size();
    perform("studio 1");
    ASSERT_TRUE(waitFor([&] { return deck.transport() == Transport::stopped; }, milliseconds(2000))) << narrated();
    const panelhost::scenario::RunList& sent = session->record().sent();
    bool stopped = false;
    for (size_t i = std::max(sentBefore, sent.firstKept()); i < sent.size(); ++i) {
        stopped = stopped || sent[i].text == "IW 101 'stop' 3 1";
    }
    EXPECT_TRUE(stopped) << "the automatic's stop, which the deck carried out";
    EXPECT_TRUE(waitFor([&] { return session->host().slotValue(kRecorder, 3) == "stopped"; }, milliseconds(1000)));
}

// Each fault of the deck, and the status the automatic gives for it.
struct FaultRow {
    const char* name;
    // Done before the automatic is loaded (true) or once it has started up.
    bool beforeLoad;
    std::function<void(Server&)> fault;
    bool transmit;                // then the studio goes on air
    std::vector<Report> expected; // in this order
    size_t recordCommands;        // the automatic's record commands by then; 0: not counted
    const char* narration;        // a recorder line there must be ("" for none)
    int64_t withinMs;             // the automatic's own timing, with a margin
    const char* why;
};

std::ostream& operator<<(std::ostream& out, const FaultRow& row) { return out << row.name; }

class DeckFault : public DeckEndToEnd, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(DeckFault, EndsInTheStatusTheAutomaticGivesForIt) {
    const FaultRow& row = GetParam();
    SCOPED_TRACE(row.why);
    if (row.beforeLoad) row.fault(*server);
    startAutomatic();
    if (!row.beforeLoad) row.fault(*server);
    if (row.transmit) perform("studio 2");
    EXPECT_TRUE(waitFor([&] { return reports.hold(row.expected); }, milliseconds(row.withinMs)))
        << "reports:" << reports.all << narrated();
    if (row.recordCommands != 0) {
        EXPECT_EQ(clipsRequested().size(), row.recordCommands);
    }
    if (*row.narration != '\0') {
        EXPECT_NE(narrated().find(row.narration), std::string::npos) << narrated();
    }
}

const FaultRow faultRows[] = {
    {"disconnect", false, [](Server& server) { server.dropConnections(); }, false,
     {{"1", "HyperDeck comms failure. Status is disconnected"},
      {"1", "HyperDeck comms failure. Status is reconnecting"},
      {"0", "HyperDeck comms OK"}},
     0, "the deck closed the connection", 1500, "the link drops: disconnected at once, then the driver's next attempt and the deck's greeting"},
    {"no_disk", true,
     [](Server& server) {
         server.deck().ejectCard(1);
         server.deck().ejectCard(2);
     },
     true, {{"3", "Recording requested but no record media available"}}, 0, "", 1000,
     "both slots report no mounted disk from the start: the media check at start-up finds none"},
    {"silent", false, [](Server& server) { server.deck().faults().silent = true; }, true,
     {{"5", "Hyperdeck transport not responding to commands"}}, 0, "", 4000,
     "the record command goes unanswered: the transport wait (3 s) runs out"},
    {"no_input", false, [](Server& server) { server.deck().setNoInput(true); }, true,
     {{"4", "Unable to start recording. Reason unknown. Input video detected"}}, 22,
     "the deck refused record: name: ZiD_Rot_", 11500,
     "record answers 110 and the deck stays in preview with disks that have time: the first record "
     "command and 21 retries (500 ms apart) go unanswered by a recording, and preview with media "
     "reads as input video present. The automatic's 10.5 s: this case cannot be shorter"},
};

INSTANTIATE_TEST_SUITE_P(Faults, DeckFault, ::testing::ValuesIn(faultRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

}  // namespace
