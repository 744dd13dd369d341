// The host's side of the boundary: every notification kind through notify,
// the kind-3 reply buffer and its release, and teardown.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/parent_message.h"
#include "tests/framework/test_script.h"
#include "tests/testkit/recording_host.h"

namespace {

using Events = std::vector<std::string>;

// The tests call notify through the interface reference, as the host does, and look at the handler
// log in script and the call log in host. The host is declared first because the script sends "AS"
// to it on destruction.
class DispatchTest : public ::testing::Test {
protected:
    RecordingHost host;
    TestScript script{&host};
    // As the host sees it.
    velk_client_callback& client = script;
};

TEST_F(DispatchTest, KindsOutsideOneToSevenAreIgnored) {
    int marker = 0;
    // 0 and 8 are the direct neighbours of the valid range. The extremes would expose a table
    // lookup or an offset calculation done without a range check.
    for (int32_t kind : {0, 8, -1, 100, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(kind);
        // A real address is passed as well as null, so a kind cannot pass as ignored merely
        // because its data was missing.
        EXPECT_EQ(client.notify(&marker, kind), nullptr);
        EXPECT_EQ(client.notify(nullptr, kind), nullptr);
    }
    EXPECT_EQ(script.events, Events{});
    EXPECT_EQ(host.calls().size(), 0u);
}

TEST_F(DispatchTest, RevertiveReachesOnRevertiveWithDeviceSlotAndValue) {
    RevertiveRecord record(12, 50, "record");
    EXPECT_EQ(client.notify(record.data(), VELK_NOTIFY_REVERTIVE), nullptr);
    // A negative device, slot 0 and an empty value are ordinary data and must still reach the
    // handler.
    RevertiveRecord empty(-4, 0, "");
    client.notify(empty.data(), VELK_NOTIFY_REVERTIVE);
    EXPECT_EQ(script.events, (Events{"revertive 12 50 value=record", "revertive -4 0 value="}));
}

// Unlike a null button record, which runs onButton with empty texts, a null revertive is dropped
// before the handler.
TEST_F(DispatchTest, RevertiveWithoutRecordRunsNoHandler) {
    EXPECT_EQ(client.notify(nullptr, VELK_NOTIFY_REVERTIVE), nullptr);
    EXPECT_EQ(script.events, Events{});
}

TEST_F(DispatchTest, ButtonReachesOnButtonWithIdCommandAndValue) {
    ParentMessage message("alarm=3");
    velk_button_record record{{0, 0, 0}, "ActionAll", &message};
    EXPECT_EQ(client.notify(&record, VELK_NOTIFY_BUTTON), nullptr);
    // alarmHandling is off: even "ActionAll" is the script's own business.
    EXPECT_EQ(script.events, Events{"button id=ActionAll command=alarm value=3"});
    EXPECT_EQ(host.calls().size(), 0u);
}

TEST_F(DispatchTest, IncompleteButtonRecordsReadAsEmptyTexts) {
    velk_message_record hostBuilt{};  // every pointer null, as a careless host leaves it
    velk_button_record noId{{0, 0, 0}, nullptr, &hostBuilt};
    velk_button_record noMessage{{0, 0, 0}, "AckAll", nullptr};
    client.notify(nullptr, VELK_NOTIFY_BUTTON);
    client.notify(&noId, VELK_NOTIFY_BUTTON);
    client.notify(&noMessage, VELK_NOTIFY_BUTTON);
    // All three records still run the handler. A missing record, id or message turns into empty
    // texts, so a handler need not check for null.
    EXPECT_EQ(script.events, (Events{"button id= command= value=", "button id= command= value=",
                                     "button id=AckAll command= value="}));
}

TEST_F(DispatchTest, ParentMessageIsDecodedForTheHandler) {
    // The data parameter is not const, hence the cast. The text is a literal, so decoding must
    // work on a copy and not split it in place.
    EXPECT_EQ(client.notify(const_cast<char*>("instance=studio1"), VELK_NOTIFY_PARENT_MESSAGE), nullptr);
    EXPECT_EQ(client.notify(nullptr, VELK_NOTIFY_PARENT_MESSAGE), nullptr);
    EXPECT_EQ(script.events, (Events{"parent command=instance value=studio1", "parent command= value="}));
}

TEST_F(DispatchTest, EmptyParentReplyGivesNull) {
    script.parentReply = "";
    // An empty reply gets no buffer, so the host has nothing to release afterwards.
    EXPECT_EQ(client.notify(const_cast<char*>("return"), VELK_NOTIFY_PARENT_MESSAGE), nullptr);
}

TEST_F(DispatchTest, ParentReplyIsAHostTextReleasedByKindFive) {
    script.parentReply = "abc";
    const char* reply = client.notify(const_cast<char*>("_events"), VELK_NOTIFY_PARENT_MESSAGE);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::memcmp(reply, "abc", 4), 0);  // three characters and the zero byte
    // Each reply is a buffer of its own, not shared with the script's string.
    const char* second = client.notify(const_cast<char*>("_events"), VELK_NOTIFY_PARENT_MESSAGE);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, reply);
    // Changing the script's string after the call must leave the buffer already given out as it
    // was.
    script.parentReply = "changed";
    EXPECT_STREQ(reply, "abc");
    // Released in any order; the sanitizer build checks the matching deallocation.
    EXPECT_EQ(client.notify(const_cast<char*>(second), VELK_NOTIFY_RELEASE), nullptr);
    EXPECT_EQ(client.notify(const_cast<char*>(reply), VELK_NOTIFY_RELEASE), nullptr);
}

TEST_F(DispatchTest, ReleaseOfNullDoesNothing) {
    // A null reply passed back for release must be harmless, since that is what an empty reply
    // gives.
    EXPECT_EQ(client.notify(nullptr, VELK_NOTIFY_RELEASE), nullptr);
    EXPECT_EQ(script.events, Events{});
}

// The identifier travels in the pointer value itself and the pointer must not be followed. Timer 0
// therefore arrives as null data and still runs the handler, and -1 has to keep its sign.
TEST_F(DispatchTest, TimerTakesTheDataAsTheIdentifier) {
    client.notify(timerData(5), VELK_NOTIFY_TIMER);
    client.notify(timerData(0), VELK_NOTIFY_TIMER);
    client.notify(timerData(-1), VELK_NOTIFY_TIMER);
    client.notify(timerData(INT32_MAX), VELK_NOTIFY_TIMER);
    EXPECT_EQ(script.events, (Events{"timer 5", "timer 0", "timer -1", "timer " + std::to_string(INT32_MAX)}));
}

TEST_F(DispatchTest, KindsSixAndSevenPassTheDataOnUnread) {
    int six = 0;
    int seven = 0;
    client.notify(&six, VELK_NOTIFY_KIND6);
    // Comparing addresses proves that the same pointer arrived, whatever it points at.
    EXPECT_EQ(script.lastHostData, &six);
    client.notify(&seven, VELK_NOTIFY_KIND7);
    EXPECT_EQ(script.lastHostData, &seven);
    // Null is passed on too and does not suppress the handler.
    client.notify(nullptr, VELK_NOTIFY_KIND6);
    EXPECT_EQ(script.lastHostData, nullptr);
    EXPECT_EQ(script.events, (Events{"kind6", "kind7", "kind6"}));
}

// A script that keeps the base's handlers for kinds 6 and 7.
class MinimalScript : public velk_script_helper {
public:
    using velk_script_helper::velk_script_helper;
    void onButton(ButtonNotice*) override {}
    int onRevertive(RevertiveNotice*) override { return 0; }
    velk_string onParentMessage(ParentMessage*) override { return velk_string(); }
    void onTimer(int32_t) override {}
};

TEST(DispatchDefaults, KindsSixAndSevenNeedNoHandler) {
    RecordingHost host;
    MinimalScript script(&host, "");
    int data = 0;
    // No debugger output or override is involved here: the base's own handlers take both kinds,
    // give null and send nothing.
    EXPECT_EQ(script.notify(&data, VELK_NOTIFY_KIND6), nullptr);
    EXPECT_EQ(script.notify(&data, VELK_NOTIFY_KIND7), nullptr);
    EXPECT_EQ(host.calls().size(), 0u);
}

TEST_F(DispatchTest, NothingAHandlerThrowsReachesTheHost) {
    DebugCapture debug;
    // From here on the handlers throw. An exception must not cross into the host, so notify
    // catches it, reports it and returns null.
    script.throwInHandlers = true;
    script.parentReply = "abc";
    RevertiveRecord record(1, 2, "x");
    ParentMessage message("alarm=3");
    velk_button_record button{{0, 0, 0}, "X", &message};
    EXPECT_EQ(client.notify(record.data(), VELK_NOTIFY_REVERTIVE), nullptr);
    EXPECT_EQ(client.notify(&button, VELK_NOTIFY_BUTTON), nullptr);
    // No reply buffer is made for a handler that failed.
    EXPECT_EQ(client.notify(const_cast<char*>("a=b"), VELK_NOTIFY_PARENT_MESSAGE), nullptr);
    EXPECT_EQ(client.notify(timerData(1), VELK_NOTIFY_TIMER), nullptr);
    EXPECT_EQ(client.notify(nullptr, VELK_NOTIFY_KIND6), nullptr);
    EXPECT_EQ(client.notify(nullptr, VELK_NOTIFY_KIND7), nullptr);
    // Six events for six notifications show that the handlers really were entered before they
    // failed.
    EXPECT_EQ(script.events.size(), 6u);
    ASSERT_EQ(debug.messages.size(), 6u);
    // Index 2 is the third notification sent, the parent message, which is kind 3.
    EXPECT_EQ(debug.messages[2], "velk_script_helper: a handler failed; notification of kind 3 dropped\n");
}

TEST(Construction, SendsNothing) {
    RecordingHost host;
    TestScript script(&host, "panels");
    // Giving a panel path does not cause a command either.
    EXPECT_EQ(host.calls().size(), 0u);
}

TEST(Teardown, SendsAsAfterTheScriptsOwnTeardown) {
    RecordingHost host;
    auto* script = new TestScript(&host);
    // Makes the script's own destructor send an unregister command, so that its place relative to
    // "AS" can be checked.
    script->unregisterOnDestroy = 12;
    // Deleting through the interface pointer needs a virtual destructor. Without one, the script's
    // teardown would not be run properly.
    delete static_cast<velk_client_callback*>(script);  // as the host destroys it
    ASSERT_EQ(host.calls().size(), 2u);
    // The derived destructor runs before the base's, so "IU 12" comes out first and "AS" is the
    // last command.
    EXPECT_EQ(host.commands(), (std::vector<std::string>{"IU 12", "AS"}));
    EXPECT_EQ(host.calls()[1].mode, VELK_HOST_SEND);
}

TEST(Teardown, WithoutHostSendsNothingAndDoesNotFail) {
    // Host and panel path are both null, and neither the constructor nor the teardown may follow
    // them.
    auto* script = new TestScript(nullptr, nullptr);
    script->unregisterOnDestroy = 12;
    script->notify(timerData(1), VELK_NOTIFY_TIMER);
    delete static_cast<velk_client_callback*>(script);
}

}  // namespace
