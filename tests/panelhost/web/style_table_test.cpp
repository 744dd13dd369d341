// The facility's table of statesheet colours and pixmap symbols: read line
// by line, bad lines skipped with a note naming them, over built-in styles
// for every name the automatic writes; and the example facility's table has
// what the automatic names.
#include "panelhost/web/style_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "panelhost/facility/facility_folder.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::web {
namespace {

TEST(StyleTable, ReadsEntriesAndNotesEachLineItSkips) {
    const StyleTable table = StyleTable::parse(
        "# comment\n"
        "\n"
        "statesheet alarm_ok #1a7f37 OK, recording\n"
        "statesheet grey #999\r\n"
        "statesheet red red\n"
        "statesheet injected #fff;background:url(x)\n"
        "pixmap /images/tick.png \xe2\x9c\x93 active\n"
        "pixmap /images/long.png 123456789\n"
        "lamp x #fff\n"
        "statesheet lonely\n",
        "styles.txt");
    ASSERT_EQ(table.statesheets().count("alarm_ok"), 1u);
    EXPECT_EQ(table.statesheets().at("alarm_ok").look, "#1a7f37");
    EXPECT_EQ(table.statesheets().at("alarm_ok").label, "OK, recording");
    EXPECT_EQ(table.statesheets().at("grey").look, "#999") << "a CR LF line end is not part of the colour";
    EXPECT_EQ(table.statesheets().count("red"), 0u) << "colours are #rgb or #rrggbb only";
    EXPECT_EQ(table.statesheets().count("injected"), 0u) << "nothing but a colour reaches the page's style";
    EXPECT_EQ(table.pixmaps().at("/images/tick.png").look, "\xe2\x9c\x93");
    EXPECT_EQ(table.pixmaps().count("/images/long.png"), 0u);
    ASSERT_EQ(table.notes().size(), 5u);
    EXPECT_EQ(table.notes()[0].rfind("styles.txt:5: ", 0), 0u) << table.notes()[0];
    EXPECT_EQ(table.notes()[3].rfind("styles.txt:9: ", 0), 0u) << table.notes()[3];
}

TEST(StyleTable, AFacilityWithoutTheTableStillSeesEveryNameTheAutomaticWritesInItsColour) {
    const StyleTable table = StyleTable::read("/nonexistent-facility");
    EXPECT_TRUE(table.notes().empty());
    EXPECT_EQ(table.statesheets().at("alarm_ok").look, "#1a7f37") << "green";
    EXPECT_EQ(table.statesheets().at("alarm_alarm").look, "#cf222e") << "red";
    EXPECT_EQ(table.statesheets().at("TQ_Studio_OFF").label, "Off");
    EXPECT_EQ(table.pixmaps().at("/images/tick.png").label, "active disk");
    EXPECT_EQ(table.pixmaps().at("/images/cross.png").label, "not active");
}

TEST(StyleTable, TheFacilitysTableOverridesTheBuiltInStylesOneByOne) {
    session::ScratchFacility scratch(exampleFacilityDir());
    {
        std::ofstream file(scratch.dir() + "/" + kStyleTableFile, std::ios::trunc);
        file << "statesheet alarm_ok #0000ff Fine\n";
    }
    const StyleTable table = StyleTable::read(scratch.dir());
    EXPECT_EQ(table.statesheets().at("alarm_ok").look, "#0000ff");
    EXPECT_EQ(table.statesheets().at("alarm_alarm").look, "#cf222e") << "what it does not name stays built in";
}

TEST(StyleTable, TheExampleFacilityColoursWhatTheAutomaticWrites) {
    const StyleTable table = StyleTable::read(exampleFacilityDir());
    EXPECT_TRUE(table.notes().empty()) << table.notes().front();
    for (const char* statesheet : {"alarm_ok", "alarm_alarm", "TQ_Studio_OFF"}) {
        EXPECT_EQ(table.statesheets().count(statesheet), 1u) << statesheet;
    }
    EXPECT_EQ(table.statesheets().at("alarm_ok").look, "#1a7f37") << "green";
    EXPECT_EQ(table.statesheets().at("alarm_alarm").look, "#cf222e") << "red";
    for (const char* pixmap : {"/images/tick.png", "/images/cross.png"}) {
        EXPECT_EQ(table.pixmaps().count(pixmap), 1u) << pixmap;
    }
}

}  // namespace
}  // namespace panelhost::web
