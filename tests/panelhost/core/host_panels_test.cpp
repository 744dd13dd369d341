// Panels, state reports and instance lookups as a script sees them.
#include <gtest/gtest.h>

#include "tests/panelhost/core/host_fixture.h"

namespace {

// True when at least one text contains part, and false for an empty list. It suits error lists
// that still hold entries from earlier steps of a test.
bool holds(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// Writes and reads a panel from inside a call, as a script does, then looks at the same state from
// the host's side; the two views must agree.
TEST_F(HostTest, APanelIsShownPutAndReadThroughTheChannel) {
    load();
    FakeScript& script = fake::last();
    inCall(script, [](FakeScript& s) {
        // The file is named with its folder here and without it in the tests below; both forms
        // find it.
        EXPECT_NE(s.send("PS '1' 'panels/status.velk_ui'"), nullptr);
        s.send("TP 'text=Status 0 => Recording' '1' 'logger'");
        s.send("TP 'statesheet=hd_record' '1' 'HD_Transport'");
        // A reply has the form property=value. The value holds an = of its own in =>, so the put
        // has to be split at the first one.
        EXPECT_EQ(s.ask("TG '1' 'logger' 'text'"), std::optional<std::string>("text=Status 0 => Recording"));
        // The properties come back joined by commas. text is still the empty value from the file,
        // while the put changed statesheet from hd_idle to hd_record.
        EXPECT_EQ(s.ask("TG '1' 'HD_Transport' 'all'"), std::optional<std::string>("text=,statesheet=hd_record"));
        // An unknown property, an unknown control and a pattern without a match give no reply,
        // which differs from an empty string.
        EXPECT_EQ(s.ask("TG '1' 'logger' 'colour'"), std::nullopt);
        EXPECT_EQ(s.ask("TG '1' 'nothing' 'all'"), std::nullopt);
        EXPECT_EQ(s.ask("XI '1' 'alm_'"), std::optional<std::string>("alm_a,alm_b"));
        EXPECT_EQ(s.ask("XI '1' 'zzz'"), std::nullopt);
    });
    EXPECT_EQ(host->panels(1).shownFile("1"), "panels/status.velk_ui");
    EXPECT_EQ(host->panels(1).property("1", "logger", "text"), std::optional<std::string>("Status 0 => Recording"));
    // Just the two puts count as changes; the show, the gets and the control list leave no line.
    EXPECT_EQ(observer.panelChanges, (std::vector<std::string>{"1 1/logger.text=Status 0 => Recording",
                                                               "1 1/HD_Transport.statesheet=hd_record"}));
    // front() is evaluated only when the check fails, that is, when there is an error to show.
    EXPECT_TRUE(observer.errors.empty()) << observer.errors.front();
}

TEST_F(HostTest, AMissingPanelFileAnswersNullAndIsReported) {
    load();
    inCall(fake::last(), [](FakeScript& s) { EXPECT_EQ(s.send("PS '1' 'gone.velk_ui'"), nullptr); });
    // Fatal, since errors[0] below needs an element.
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find("panel file \"gone.velk_ui\" not found in " + (facility / "panels")),
              std::string::npos)
        << observer.errors[0];
}

TEST_F(HostTest, APutToAnUnlistedControlIsKeptAndWarnedOnce) {
    load();
    inCall(fake::last(), [](FakeScript& s) {
        // The panel is shown first, because the warning compares the control with those its file
        // lists.
        s.send("PS '1' 'status.velk_ui'");
        s.send("TP 'text=a' '1' 'HD_Nothing'");
        s.send("TP 'text=b' '1' 'HD_Nothing'");
    });
    EXPECT_EQ(host->panels(1).property("1", "HD_Nothing", "text"), std::optional<std::string>("b"));
    // Two puts give one warning, although both values were taken and the later one remains.
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find("control \"HD_Nothing\" is not in panel file"), std::string::npos);
}

// Both scripts write to the same panel and control names, so shared storage would let the second
// text replace the first.
TEST_F(HostTest, EachScriptHasPanelsOfItsOwn) {
    load([](FakeScript& s) {
        s.send("PS '1' 'status.velk_ui'");
        s.send("TP 'text=first' '1' 'logger'");
    });
    load([](FakeScript& s) {
        s.send("PS '1' 'status.velk_ui'");
        s.send("TP 'text=second' '1' 'logger'");
    });
    EXPECT_EQ(host->panels(1).property("1", "logger", "text"), std::optional<std::string>("first"));
    EXPECT_EQ(host->panels(2).property("1", "logger", "text"), std::optional<std::string>("second"));
    // Ids count up from 1 in the order of loading, so 3 belongs to no script; that is an error,
    // not an empty set of panels.
    EXPECT_THROW(host->panels(3), panelhost::HostError);
}

TEST_F(HostTest, AReportedStateIsKeptPerScriptAndPanel) {
    // No panel is shown before the report, and the state is kept all the same.
    load([](FakeScript& s) { s.send("CS '1' 'MajorError'"); });
    EXPECT_EQ(host->reportedState(1, "1"), std::optional<std::string>("MajorError"));
    EXPECT_EQ(host->reportedState(1, "2"), std::nullopt);
    EXPECT_EQ(observer.states, (std::vector<std::string>{"1 1=MajorError"}));
}

TEST_F(HostTest, AnInstanceLookupAnswersFromTheInstanceTable) {
    struct Row {
        const char* name;
        // nullopt stands for a null answer.
        std::optional<std::string> reply;
        const char* reason;
    };
    // A reply is the device, a blank and the offset. The names refer to the instance table written
    // by the fixture.
    const Row rows[] = {
        {"hyperdeck_1", std::string("101 0"), "an ordinary instance (the first of that id counts)"},
        {"studio1_txstat", std::string("201 10"), "an offset"},
        {"no_offset", std::string("7 0"), "a missing offset counts as 0"},
        {"studio1_rot", std::nullopt, "a composite instance has no device"},
        {"unknown", std::nullopt, "no such instance"},
        {"", std::nullopt, "no name"},
        {"bad_number", std::nullopt, "a device that is no number"},
    };
    load();
    for (const Row& row : rows) {
        std::optional<std::string> answer;
        inCall(fake::last(), [&](FakeScript& s) { answer = s.ask(std::string("SD '") + row.name + "'"); });
        EXPECT_EQ(answer, row.reply) << row.reason;
        // The host's own query must give the same answer as the script got through the channel.
        EXPECT_EQ(host->instanceAnswer(row.name), row.reply) << row.reason;
    }
    // bad_number was looked up twice, once by the script and once by the host, and still gives one
    // error. The composite, unknown and empty names give none.
    ASSERT_EQ(observer.errors.size(), 1u) << "only the faulty entry is reported";
    EXPECT_NE(observer.errors[0].find("instance \"bad_number\""), std::string::npos) << observer.errors[0];
}

TEST_F(HostTest, AMissingOrBrokenInstanceTableIsReportedOnLookup) {
    load();
    // The start tag of the instance lacks its closing bracket. The file is replaced after the
    // load, so the lookup has to see what is on disk by then.
    ASSERT_TRUE(facility.write("config/instances.xml", "<instances><instance id=\"a\" device=\"1\"</instances>"));
    inCall(fake::last(), [](FakeScript& s) { EXPECT_EQ(s.send("SD 'a'"), nullptr); });
    EXPECT_TRUE(holds(observer.errors, "is not well-formed XML")) << ::testing::PrintToString(observer.errors);
    // The host is the same one, so the second lookup must notice that the file has gone since the
    // first.
    ASSERT_TRUE(scratch::removeTree(facility / "config/instances.xml"));
    inCall(fake::last(), [](FakeScript& s) { EXPECT_EQ(s.send("SD 'a'"), nullptr); });
    EXPECT_TRUE(holds(observer.errors, "cannot read the instance table " + (facility / "config/instances.xml")));
}

}  // namespace
