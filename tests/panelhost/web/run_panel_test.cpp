// The page's view of a real run and its actions on it: the built plug-in on
// the example facility in virtual time, the feed publishing what changed
// after each turn, the actions checked before they reach the console.
#include <gtest/gtest.h>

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
#include "panelhost/web/event_broadcaster.h"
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
        feed.afterTurn();
    }

    // Runs the facility on and lets the feed see it; the snapshot.
    std::string after(int64_t ms) {
        session.runUntil(clock.nowMs() + ms);
        feed.afterTurn();
        return broadcaster.snapshot().second;
    }

    VirtualClock clock;
    session::ScratchFacility scratch{exampleFacilityDir()};
    session::RunSession session{clock, sessionSettings(scratch.dir())};
    EventBroadcaster broadcaster{4};
    PanelFeed feed{session, broadcaster, PanelFeed::Header{"run1", "test run", "{}"}};
    LineConsole console{session};
    RunActions actions{session, console, {}};
};

TEST_F(RunPanel, TheSnapshotShowsTheAutomaticAndATurnWithoutChangePublishesNothing) {
    const std::pair<uint64_t, std::string> first = broadcaster.snapshot();
    EXPECT_TRUE(holds(first.second, "\"composite\":\"studio1_rot\",\"alive\":true,\"state\":null"))
        << first.second.substr(0, 300);
    EXPECT_TRUE(holds(first.second, "\"HD_Transport\":{\"text\":\"stopped\"}"));
    EXPECT_TRUE(holds(first.second, "\"kind\":\"simulated\""));
    EXPECT_TRUE(holds(first.second, "Log opened")) << "the log's tail";
    feed.afterTurn();
    EXPECT_EQ(broadcaster.snapshot().first, first.first);
}

TEST_F(RunPanel, TransmitFromThePageRecordsAndThePanelFollows) {
    const uint64_t before = broadcaster.snapshot().first;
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
    // The streams that kept up hear it as changes.
    const EventBroadcaster::Next next = broadcaster.next(before, std::chrono::milliseconds(0));
    EXPECT_TRUE(holds(next.events, "event: change\n")) << next.events.substr(0, 100);
    EXPECT_TRUE(holds(next.events, "\"HD_Transport\":{\"text\":\"record\"}"));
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
