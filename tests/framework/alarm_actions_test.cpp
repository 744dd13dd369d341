// "ActionAll" and "AckAll" answered by the framework itself, with
// alarmHandling switched on in the test script.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/parent_message.h"
#include "tests/framework/test_script.h"
#include "tests/testkit/recording_host.h"

namespace {

using Texts = std::vector<std::string>;

const char* const listQuery = "XI '1' 'alm_'";

// Events go in through notify as the host would deliver them, replies are primed by exact command
// text, and the tests compare the ordered list of commands that came out.
class AlarmActionsTest : public ::testing::Test {
protected:
    // Handling is off until switched on. Without this call both ids would go to onButton and no
    // command would be sent.
    void SetUp() override { script.enableAlarmHandling(); }

    // A button event as the host delivers it: id, and the text already split.
    void press(const char* id, const char* text) {
        // Message and record live on the stack, so they are valid only while notify runs.
        ParentMessage message(text);
        velk_button_record record{{0, 0, 0}, id, &message};
        EXPECT_EQ(script.notify(&record, VELK_NOTIFY_BUTTON), nullptr);
    }
    // The reply is tied to the exact query text. A test that skips this helper gets a null reply
    // to the list query.
    void controls(const char* names) { host.setReply(listQuery, std::string(names)); }
    void currentValue(const char* control, std::optional<std::string> reply) {
        host.setReply(std::string("TG '1' '") + control + "' 'value'", std::move(reply));
    }

    // The host must be declared before the script: members are destroyed in reverse order, and the
    // script still sends "AS" from its destructor.
    RecordingHost host;
    TestScript script{&host};
};

TEST_F(AlarmActionsTest, ActionAllSetsAlarmAndValueOfEachControlInListOrder) {
    controls("alm_a,alm_b");
    press("ActionAll", "alarm=3");
    // One query, then two writes per control, alarm before value: 1 + 2 * 2 = 5 commands. A plain
    // level is written without reading the current value first.
    EXPECT_EQ(host.commands(), (Texts{listQuery, "TP 'alarm=3' '1' 'alm_a'", "TP 'value=3' '1' 'alm_a'",
                                      "TP 'alarm=3' '1' 'alm_b'", "TP 'value=3' '1' 'alm_b'"}));
    // A handled event is consumed and does not also run onButton.
    EXPECT_EQ(script.events, Texts{});
    EXPECT_EQ(host.repliesOutstanding(), 0);
}

TEST_F(AlarmActionsTest, AckAllAcknowledgesAValueOfOne) {
    controls("alm_a");
    currentValue("alm_a", "value=1");
    // The event carries no text, so the level 4 in the commands below comes from the framework.
    press("AckAll", nullptr);
    // The alarm text is written before the value is read. The read gives 1, so the value is then
    // set to 4.
    EXPECT_EQ(host.commands(), (Texts{listQuery, "TP 'alarm=4' '1' 'alm_a'", "TG '1' 'alm_a' 'value'",
                                      "TP 'value=4' '1' 'alm_a'"}));
    EXPECT_EQ(script.events, Texts{});
    EXPECT_EQ(host.repliesOutstanding(), 0);
}

// The alarm text goes out in all cases. Only the second write depends on the value read back: 0
// and 2 to 5 stay, while 1 and numbers outside 0 to 5 become 4.
TEST(AlarmAcknowledge, LeavesZeroAndTwoToFiveAlone) {
    struct Case {
        const char* reason;
        std::optional<std::string> reply;
        bool setsFour;
    };
    const std::vector<Case> cases = {
        {"1 is acknowledged", "value=1", true},
        {"0 stands", "value=0", false},
        {"2 stands", "value=2", false},
        {"3 stands", "value=3", false},
        {"4 stands", "value=4", false},
        {"5 stands", "value=5", false},
        {"6 is out of range", "value=6", true},
        {"7 is out of range", "value=7", true},
        {"negative is out of range", "value=-1", true},
        {"no reply reads as 0", std::nullopt, false},
        {"reply for another property reads as 0", "val=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh host and script per case keep the command list free of earlier cases.
        RecordingHost host;
        TestScript script(&host);
        script.enableAlarmHandling();
        host.setReply(listQuery, std::string("alm_a"));
        host.setReply("TG '1' 'alm_a' 'value'", c.reply);
        DebugCapture quiet;  // the mismatch case writes to the debugger output
        // Called directly with level "4", so no button event has to be decoded first.
        script.alarmActions("4");
        Texts expected{listQuery, "TP 'alarm=4' '1' 'alm_a'", "TG '1' 'alm_a' 'value'"};
        if (c.setsFour) expected.push_back("TP 'value=4' '1' 'alm_a'");
        EXPECT_EQ(host.commands(), expected);
        EXPECT_EQ(host.repliesOutstanding(), 0);
    }
}

TEST_F(AlarmActionsTest, ActionAllWithAckAcknowledgesAndKeepsTheAckText) {
    controls("alm_a,alm_b");
    currentValue("alm_a", "value=7");
    currentValue("alm_b", "value=3");
    press("ActionAll", "alarm=ack");
    // The value 7 of alm_a is out of range and becomes 4, while the 3 of alm_b stands. The alarm
    // text keeps the word "ack" and is not turned into 4.
    EXPECT_EQ(host.commands(),
              (Texts{listQuery, "TP 'alarm=ack' '1' 'alm_a'", "TG '1' 'alm_a' 'value'", "TP 'value=4' '1' 'alm_a'",
                     "TP 'alarm=ack' '1' 'alm_b'", "TG '1' 'alm_b' 'value'"}));
}

TEST_F(AlarmActionsTest, LevelsWithoutANumberSetOnlyTheAlarmText) {
    controls("alm_a");
    press("ActionAll", "alarm=12");
    press("ActionAll", "alarm=");
    // "12" has two characters and "" has none, so neither gives a numeric level and no value is
    // written. The list is queried again for the second press.
    EXPECT_EQ(host.commands(), (Texts{listQuery, "TP 'alarm=12' '1' 'alm_a'", listQuery, "TP 'alarm=' '1' 'alm_a'"}));
}

TEST_F(AlarmActionsTest, AOneCharacterLevelThatIsNoDigitSetsTheValueZero) {
    // Any one-character level has a numeric level: the string type's value of it.
    controls("alm_a");
    press("ActionAll", "alarm=x");
    EXPECT_EQ(host.commands(), (Texts{listQuery, "TP 'alarm=x' '1' 'alm_a'", "TP 'value=0' '1' 'alm_a'"}));
}

TEST_F(AlarmActionsTest, NoControlsEndsAfterTheQuery) {
    press("ActionAll", "alarm=3");  // null reply
    // An empty reply differs from a null one, yet it must not turn into a single control with an
    // empty name.
    controls("");
    press("AckAll", "");
    EXPECT_EQ(host.commands(), (Texts{listQuery, listQuery}));
}

TEST_F(AlarmActionsTest, OtherEventsReachOnButton) {
    // Four near misses: a command other than "alarm", no text at all, another id, and the right id
    // in lower case.
    press("ActionAll", "level=3");
    press("ActionAll", nullptr);
    press("Other", "alarm=3");
    press("actionall", "alarm=3");
    EXPECT_EQ(script.events,
              (Texts{"button id=ActionAll command=level value=3", "button id=ActionAll command= value=",
                     "button id=Other command=alarm value=3", "button id=actionall command=alarm value=3"}));
    EXPECT_EQ(host.calls().size(), 0u);
}

// A plain TEST, because the fixture's SetUp would switch the handling on.
TEST(AlarmHandlingOff, ActionAllAndAckAllReachOnButton) {
    RecordingHost host;
    TestScript script(&host);
    // With a control on offer, a framework that ignored the switch would send commands and fail
    // the last check.
    host.setReply(listQuery, std::string("alm_a"));
    ParentMessage message("alarm=3");
    velk_button_record actionAll{{0, 0, 0}, "ActionAll", &message};
    velk_button_record ackAll{{0, 0, 0}, "AckAll", &message};
    script.notify(&actionAll, VELK_NOTIFY_BUTTON);
    script.notify(&ackAll, VELK_NOTIFY_BUTTON);
    EXPECT_EQ(script.events,
              (Texts{"button id=ActionAll command=alarm value=3", "button id=AckAll command=alarm value=3"}));
    EXPECT_EQ(host.calls().size(), 0u);
}

}  // namespace
