// The page's view of a real run and its actions on it: the built plug-in on
// the example facility in virtual time, the feed publishing what changed
// after each turn, the actions checked before they reach the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scratch_facility.h"
#include "panelhost/web/live_feed.h"
#include "panelhost/web/panel_feed.h"
#include "panelhost/web/run_actions.h"

namespace panelhost::web {
namespace {

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A console of the least kind: each line through the scenario language's
// parser into the session, as the run's console does; a refused line is
// answered "error: ...".
class LineConsole final : public CommandSink {
public:
    explicit LineConsole(session::RunSession& session) : session_(session) {}
    std::string runFor(const std::string& composite, const std::string& line) override {
        received.emplace_back(composite, line);
        try {
            const scenario::Step step = scenario::parseCommand(line);
            std::ostringstream out;
            session_.perform(std::get<scenario::Action>(step.what), out);
            return out.str();
        } catch (const std::exception& error) {
            return std::string("error: ") + error.what() + "\n";
        }
    }
    std::vector<std::pair<std::string, std::string>> received;

private:
    session::RunSession& session_;
};

// An open page's link: what it was sent.
class HeardViewer final : public LiveViewer {
public:
    explicit HeardViewer(std::shared_ptr<std::vector<std::string>> heard) : heard_(std::move(heard)) {}
    void send(const std::string& text) override { heard_->push_back(text); }
    void close() override {}
    void finish() override {}

private:
    std::shared_ptr<std::vector<std::string>> heard_;
};

session::SessionSettings sessionSettings(const std::string& dir) {
    session::SessionSettings settings;
    settings.pluginPath = DECKCUE_PLUGIN_PATH;
    settings.facilityDir = dir;
    return settings;
}

class RunPanel : public ::testing::Test {
protected:
    RunPanel() {
        session.loadEveryAutomatic();
        session.runUntil(2500);  // past the start-up test and the media check
        coverage.afterTurn();
        feed.afterTurn();
    }

    // Runs the facility on and lets the feed see it, a turn every 10 ms as
    // the run loop's turns would; the snapshot.
    std::string after(int64_t ms) {
        const int64_t until = clock.nowMs() + ms;
        while (clock.nowMs() < until) {
            session.runUntil(std::min(until, clock.nowMs() + 10));
            coverage.afterTurn();
            feed.afterTurn();
        }
        return live.snapshot();
    }

    VirtualClock clock;
    session::ScratchFacility scratch{exampleFacilityDir()};
    session::RunSession session{clock, sessionSettings(scratch.dir())};
    LiveFeed live;
    scenario::CoverageWatch coverage{session, [this] { return std::to_string(clock.nowMs()); }};
    PanelFeed feed{session, live, coverage, PanelFeed::Header{"run1", "test run", "{}"}};
    LineConsole console{session};
    RunActions actions{session, console, {}};
};

TEST_F(RunPanel, TheSnapshotShowsTheAutomaticAndATurnWithoutChangePublishesNothing) {
    const std::string first = live.snapshot();
    EXPECT_TRUE(holds(first, "\"composite\":\"studio1_rot\",\"alive\":true,\"state\":null"))
        << first.substr(0, 300);
    EXPECT_TRUE(holds(first, "\"HD_Transport\":{\"text\":\"stopped\"}"));
    EXPECT_TRUE(holds(first, "\"kind\":\"simulated\""));
    EXPECT_TRUE(holds(first, "Log opened")) << "the log's tail";
    const uint64_t seq = live.seq();
    feed.afterTurn();
    EXPECT_EQ(live.seq(), seq);
}

TEST_F(RunPanel, TransmitFromThePageRecordsAndThePanelFollows) {
    auto heard = std::make_shared<std::vector<std::string>>();
    ASSERT_NE(live.open(std::make_unique<HeardViewer>(heard)), 0u);
    const ActionAnswer answer = actions.act("studio", {{"automatic", "studio1_rot"}, {"status", "2"}});
    EXPECT_EQ(answer.status, 200) << answer.json;
    ASSERT_EQ(console.received.size(), 1u);
    EXPECT_EQ(console.received[0], std::make_pair(std::string("studio1_rot"), std::string("studio 2")));
    const std::string snapshot = after(1000);
    EXPECT_TRUE(holds(snapshot, "\"HD_Transport\":{\"text\":\"record\"}"));
    EXPECT_TRUE(holds(snapshot, "\"flag\":{\"code\":\"0\",\"meaning\":\"all well: recording, or nothing to report\","
                                "\"message\":\"Recording\"}"))
        << snapshot.substr(0, 400);
    EXPECT_TRUE(holds(snapshot, "\"St_Stat_03\":{\"statesheet\":\"alarm_ok\"}"));
    // An open page hears it as changes.
    ASSERT_GE(heard->size(), 2u);
    EXPECT_TRUE(holds(heard->front(), "{\"snapshot\":"));
    EXPECT_TRUE(holds(heard->back(), "{\"change\":")) << heard->back().substr(0, 100);
    bool recordHeard = false;
    for (const std::string& message : *heard) recordHeard = recordHeard || holds(message, "\"HD_Transport\":{\"text\":\"record\"}");
    EXPECT_TRUE(recordHeard);
}

TEST_F(RunPanel, EachCardCarriesItsCoverageOfTheTransmissionWithEveryGapAndItsCause) {
    EXPECT_TRUE(holds(live.snapshot(), "\"coverage\":{\"onAir\":false,\"onAirSince\":\"\""));
    ASSERT_EQ(actions.act("studio", {{"automatic", "studio1_rot"}, {"status", "2"}}).status, 200);
    std::string snapshot = after(2000);
    EXPECT_TRUE(holds(snapshot, "\"onAir\":true")) << snapshot.substr(snapshot.find("\"coverage\""), 400);
    EXPECT_TRUE(holds(snapshot, "\"recording\":true"));
    EXPECT_TRUE(holds(snapshot, "\"cause\":\"the start of recording\""));
    ASSERT_EQ(actions.act("studio", {{"automatic", "studio1_rot"}, {"status", "3"}}).status, 200);
    snapshot = after(3000);
    const std::string coverage = snapshot.substr(snapshot.find("\"coverage\""), 600);
    EXPECT_TRUE(holds(coverage, "\"cause\":\"the restart of a new clip\"")) << coverage;
    EXPECT_TRUE(holds(coverage, "\"recording\":true")) << "recording again, in the new clip";
    const size_t clips = coverage.find("\"clips\":[");
    ASSERT_NE(clips, std::string::npos);
    EXPECT_NE(coverage.find("\",\"", clips), std::string::npos) << "two clips: " << coverage;
}

TEST_F(RunPanel, AnUnknownInstanceShowsMajorError) {
    const ActionAnswer answer = actions.act("instance", {{"automatic", "studio1_rot"}, {"name", "no_such_composite"}});
    EXPECT_EQ(answer.status, 200) << answer.json;
    EXPECT_TRUE(holds(after(100), "\"state\":\"MajorError\""));
}

TEST_F(RunPanel, ActionsRefusedBeforeTheConsoleDoNothing) {
    const struct {
        const char* action;
        Form form;
        const char* says;
        const char* why;
    } cases[] = {
        {"studio", {{"automatic", "studio9_rot"}, {"status", "2"}}, "no automatic of studio9_rot", "another run's"},
        {"studio", {{"automatic", "studio1_rot;quit"}, {"status", "2"}}, "no automatic is called", "not a name"},
        {"studio", {{"status", "2"}}, "the automatic is missing", "whose studio?"},
        {"studio", {{"automatic", "studio1_rot"}, {"status", "2"}, {"then", "quit"}}, "takes no field", "extra"},
        {"fault", {{"automatic", "studio1_rot"}, {"fault", "late-tick"}}, "takes the faults", "not the recorder's"},
        {"quit", {{"automatic", "studio1_rot"}}, "there is no action", "not an action"},
    };
    for (const auto& c : cases) {
        const ActionAnswer answer = actions.act(c.action, c.form);
        EXPECT_EQ(answer.status, 400) << c.why;
        EXPECT_TRUE(holds(answer.json, c.says)) << c.why << ": " << answer.json;
    }
    EXPECT_TRUE(console.received.empty());
}

TEST_F(RunPanel, WhatTheConsoleRefusesIsA400WithItsMessage) {
    // Another active disk while recording: the simulated deck refuses it.
    ASSERT_EQ(actions.act("studio", {{"automatic", "studio1_rot"}, {"status", "2"}}).status, 200);
    after(1000);
    const ActionAnswer answer = actions.act("fault", {{"automatic", "studio1_rot"}, {"fault", "active-disk"}, {"disk", "2"}});
    EXPECT_EQ(answer.status, 400);
    EXPECT_TRUE(holds(answer.json, "\"message\":\"the recorder refuses another active disk while it records\""))
        << answer.json;
    EXPECT_TRUE(holds(answer.json, "\"command\":\"fault active-disk 2\""));
}

}  // namespace
}  // namespace panelhost::web
