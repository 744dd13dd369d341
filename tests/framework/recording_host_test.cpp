// The recording host itself: it must catch the hand-back faults it exists for.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/testkit/recording_host.h"

namespace {

// Once a test has called setInstance("hyperdeck_1", 12, 34), the host answers this text with "12
// 34". The name in quotes must match the one given to setInstance.
const char* const query = "SD 'hyperdeck_1'";

// EXPECT_NONFATAL_FAILURE passes only when its statement raises exactly one non-fatal failure
// holding the given text. The first release stands outside it, so a complaint about that correct
// hand-back would fail the test.
TEST(RecordingHostChecks, FlagsAReplyHandedBackTwice) {
    RecordingHost host;
    host.setInstance("hyperdeck_1", 12, 34);
    const char* reply = host.hostCommand(query, VELK_HOST_SEND);
    ASSERT_STREQ(reply, "12 34");
    host.hostCommand(reply, VELK_HOST_RELEASE);
    EXPECT_NONFATAL_FAILURE(host.hostCommand(reply, VELK_HOST_RELEASE), "handed back twice");
}

// The host is destroyed after the macro has stopped intercepting failures, so a second report from
// its destructor would count against this test.
TEST(RecordingHostChecks, FlagsAReplyNeverHandedBackOnDemand) {
    RecordingHost host;
    host.setInstance("hyperdeck_1", 12, 34);
    host.hostCommand(query, VELK_HOST_SEND);
    EXPECT_NONFATAL_FAILURE(host.expectAllRepliesHandedBack(), "\"SD 'hyperdeck_1'\" was never handed back");
    // Reported once only: the destructor stays quiet about it.
}

TEST(RecordingHostChecks, FlagsAReplyNeverHandedBackAtDestruction) {
    // The host lives inside the block so that its destructor runs while failures are still
    // intercepted. Every comma in the block sits within parentheses, as a bare one would split the
    // macro's argument.
    EXPECT_NONFATAL_FAILURE(
        {
            RecordingHost host;
            host.setReply("XI '1' 'alm_'", std::string("alm_a"));
            host.hostCommand("XI '1' 'alm_'", VELK_HOST_SEND);
        },
        "never handed back");
}

TEST(RecordingHostChecks, FlagsForeignPointers) {
    RecordingHost host;
    // The text looks like a real reply, but the address did not come from the host.
    char own[] = "12 34";
    EXPECT_NONFATAL_FAILURE(host.hostCommand(own, VELK_HOST_RELEASE), "never gave out");
    EXPECT_NONFATAL_FAILURE(host.hostCommand(nullptr, VELK_HOST_RELEASE), "never gave out");
    // The reply of a command that is not a query is never to be handed back.
    const char* accepted = host.hostCommand("IU 12", VELK_HOST_SEND);
    // A null here would draw the "never gave out" complaint below instead of "not a query", so the
    // test stops first.
    ASSERT_NE(accepted, nullptr);
    EXPECT_NONFATAL_FAILURE(host.hostCommand(accepted, VELK_HOST_RELEASE), "not a query");
}

TEST(RecordingHostChecks, FlagsUnknownModes) {
    RecordingHost host;
    EXPECT_NONFATAL_FAILURE(host.hostCommand("IU 12", 3), "unknown mode 3");
}

TEST(RecordingHostChecks, EachQueryGetsItsOwnCopyToHandBack) {
    RecordingHost host;
    host.setInstance("hyperdeck_1", 12, 34);
    const char* first = host.hostCommand(query, VELK_HOST_SEND);
    const char* second = host.hostCommand(query, VELK_HOST_SEND);
    // This compares addresses, not text: both copies read "12 34".
    EXPECT_NE(first, second);
    EXPECT_EQ(host.repliesOutstanding(), 2);
    host.hostCommand(first, VELK_HOST_RELEASE);
    // A handed-back reply is spoilt, so a script that reads it late sees it.
    EXPECT_STREQ(first, "#####");
    // Handing back the first copy must leave the second readable. With a shared buffer the # signs
    // would show here as well.
    EXPECT_STREQ(second, "12 34");
    host.hostCommand(second, VELK_HOST_RELEASE);
    EXPECT_EQ(host.repliesOutstanding(), 0);
}

TEST(RecordingHostRecords, CommandsModesAndReplies) {
    RecordingHost host;
    // A reply set to nullopt answers null, just as a command without an entry does two lines
    // below.
    host.setReply("TG '1' 'c' 'value'", std::nullopt);
    EXPECT_EQ(host.hostCommand("TG '1' 'c' 'value'", VELK_HOST_SEND), nullptr);
    EXPECT_EQ(host.hostCommand("XI '1' 'none'", VELK_HOST_SEND), nullptr);  // no entry
    EXPECT_NE(host.hostCommand("PS '1' 'status.velk_ui'", VELK_HOST_SEND), nullptr);
    host.setPanelShowAnswers(false);
    EXPECT_EQ(host.hostCommand("PS '1' 'status.velk_ui'", VELK_HOST_SEND), nullptr);
    EXPECT_NE(host.hostCommand("IU 12", VELK_HOST_SEND), nullptr);  // only PS is switched
    host.setReply("TG '1' 'c' 'all'", std::string("a=b"));
    // The inner send runs first and is recorded at index 5. The release of its reply follows at
    // index 6.
    host.hostCommand(host.hostCommand("TG '1' 'c' 'all'", VELK_HOST_SEND), VELK_HOST_RELEASE);

    ASSERT_EQ(host.calls().size(), 7u);
    EXPECT_EQ(host.calls()[6].mode, VELK_HOST_RELEASE);
    // A release is recorded with the text of the reply handed back, not with the command that
    // asked for it.
    EXPECT_EQ(host.calls()[6].text, "a=b");
    // commands() leaves out the release, so six of the seven calls remain, in the order they were
    // made.
    EXPECT_EQ(host.commands(),
              (std::vector<std::string>{"TG '1' 'c' 'value'", "XI '1' 'none'", "PS '1' 'status.velk_ui'",
                                        "PS '1' 'status.velk_ui'", "IU 12", "TG '1' 'c' 'all'"}));
    host.clearCalls();
    EXPECT_TRUE(host.calls().empty());
    // The count survives clearCalls. Only the "a=b" reply counts: the null answers and the
    // non-null answers to PS and IU do not.
    EXPECT_EQ(host.repliesGiven(), 1);
}

}  // namespace
