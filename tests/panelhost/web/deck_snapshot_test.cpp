// The page's view of an automatic whose recorder is a deck: while the
// deck's link is down, what the page shows of it is marked as last known,
// with the time of the loss. The plug-in, the facility and the emulated
// deck in virtual time.
#include <gtest/gtest.h>

#include <string>

#include "panelhost/web/panel_snapshot.h"
#include "tests/panelhost/facility/virtual_deck_facility.h"

namespace panelhost::web {
namespace {

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string snapshotOf(panelhost_test::VirtualDeckFacility& facility) {
    const session::RunSession& session = facility.session();
    const session::RunSession::AutomaticView view = session.automatics().front();
    return automaticJson(session, view, errorOutputsOf(session, view.id, "rot_error_flag", "rot_error_msg"));
}

TEST(DeckSnapshot, WhileTheLinkIsDownTheRecordersValuesAreLastKnownSinceTheLoss) {
    panelhost_test::VirtualDeckFacility facility(DECKCUE_PLUGIN_PATH);
    facility.start();
    ASSERT_TRUE(facility.runUntil([&] { return facility.host().slotValue(101, 1) == "connected"; }, 5000));
    facility.runFor(3000);  // past the start-up test
    std::string json = snapshotOf(facility);
    EXPECT_TRUE(holds(json, "\"kind\":\"deck\"")) << json.substr(0, 400);
    EXPECT_TRUE(holds(json, "\"lastKnownSince\":null")) << json.substr(0, 400);
    EXPECT_TRUE(holds(json, "\"HD_Transport\":{\"text\":\"preview\"}"));

    facility.deck().setOffline(true);
    const std::string lostAt = scenario::clockText(facility.session().settings().calendar, facility.clock().nowMs());
    ASSERT_TRUE(facility.runUntil([&] { return facility.host().slotValue(101, 1) == "reconnecting"; }, 5000));
    json = snapshotOf(facility);
    EXPECT_TRUE(holds(json, "\"lastKnownSince\":\"" + lostAt + "\"")) << lostAt << "\n" << json.substr(0, 600);
    EXPECT_TRUE(holds(json, "reconnecting; last known when the link was lost at " + lostAt + ": preview"))
        << json.substr(0, 600);

    facility.deck().setOffline(false);
    ASSERT_TRUE(facility.runUntil([&] { return facility.host().slotValue(101, 1) == "connected"; }, 5000));
    EXPECT_TRUE(holds(snapshotOf(facility), "\"lastKnownSince\":null"));
}

}  // namespace
}  // namespace panelhost::web
