// The three queries: what is read from the replies, and that every reply is
// handed back exactly once, before the operation returns.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "tests/framework/test_script.h"
#include "tests/testkit/recording_host.h"

namespace {

using Texts = std::vector<std::string>;

// The recording host counts the replies it gives out and the ones still outstanding. The tests use
// this to check that a query releases its reply, and the capture collects the messages meant for
// the debugger.
class QueryTest : public ::testing::Test {
protected:
    // The last call was the hand-back of the only reply given out.
    void expectHandedBackOnce(const std::string& reply) {
        EXPECT_EQ(host.repliesGiven(), 1);
        EXPECT_EQ(host.repliesOutstanding(), 0);
        // Has to be fatal, because back() on an empty list is undefined.
        ASSERT_FALSE(host.calls().empty());
        // A hand-back is a call with the release mode, and its text is the reply. Being the last
        // call, it came after the query itself.
        EXPECT_EQ(host.calls().back().mode, VELK_HOST_RELEASE);
        EXPECT_EQ(host.calls().back().text, reply);
    }

    RecordingHost host;
    TestScript script{&host};
    DebugCapture debug;
};

const char* const getQuery = "TG '1' 'alm_a' 'value'";

// A missing reply would be null, while an empty string is a real reply that has to be released.
struct TextGetCase {
    const char* reason;
    const char* property;
    std::optional<std::string> reply;
    const char* expected;
    bool mismatch;  // the mismatch message goes to the debugger output
};

// The part before the first "=" must equal the property asked for, including case. The rest is the
// value, so "value=a=b" gives "a=b". Asking for "all" skips both the comparison and the split.
TEST(TextGet, ReadsTheValueOfTheRequestedProperty) {
    const std::vector<TextGetCase> cases = {
        {"name matches", "value", "value=3", "3", false},
        {"only the first = splits", "value", "value=a=b", "a=b", false},
        {"empty value", "value", "value=", "", false},
        {"another property", "value", "val=3", "", true},
        {"case counts", "Value", "value=3", "", true},
        {"no = at all", "value", "3", "", true},
        {"empty reply", "value", "", "", true},
        {"all gives the whole reply", "all", "value=3", "value=3", false},
        {"all, reply without =", "all", "x", "x", false},
    };
    for (const TextGetCase& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingHost queryHost;
        TestScript queryScript(&queryHost);
        DebugCapture capture;
        const std::string query = std::string("TG '1' 'alm_a' '") + c.property + "'";
        queryHost.setReply(query, c.reply);
        // The old text must be gone in the mismatch cases too, where the result is empty.
        velk_string result("stale");
        queryScript.textGet(c.property, "1", "alm_a", result);
        EXPECT_EQ(result.toStdString(), c.expected);
        EXPECT_EQ(capture.messages.size(), c.mismatch ? 1u : 0u);
        // commands() lists what was sent and leaves out the hand-back, so a single entry is
        // expected even when a reply was released.
        EXPECT_EQ(queryHost.commands(), Texts{query});
        EXPECT_EQ(queryHost.repliesOutstanding(), 0);
    }
}

TEST_F(QueryTest, TextGetMismatchMessage) {
    host.setReply(getQuery, "val=3");
    velk_string result;
    script.textGet("value", "1", "alm_a", result);
    // The message quotes the whole reply, so it has to be put together before the reply is handed
    // back.
    EXPECT_EQ(debug.messages, Texts{"textGet: value returned \"val\" was not the value requested \"value\" (value "
                                    "returned was \"val=3\" from control \"alm_a\", on panel \"1\")"});
    expectHandedBackOnce("val=3");
}

TEST_F(QueryTest, TextGetMismatchMessageShowsPlaceholdersInTheReplyAsTheyAre) {
    // A reply is not a format: its "%4" must not take the control's name.
    host.setReply(getQuery, "x%4=%5");
    velk_string result;
    script.textGet("value", "1", "alm_a", result);
    EXPECT_EQ(debug.messages, Texts{"textGet: value returned \"x%4\" was not the value requested \"value\" (value "
                                    "returned was \"x%4=%5\" from control \"alm_a\", on panel \"1\")"});
}

TEST_F(QueryTest, TextGetWithNullReplyIsEmptyAndHandsNothingBack) {
    velk_string result("stale");
    script.textGet("value", "1", "alm_a", result);
    EXPECT_EQ(result, "");
    // The query is the only call. A null reply must not be passed back for release.
    EXPECT_EQ(host.calls().size(), 1u);
    EXPECT_TRUE(debug.messages.empty());
}

TEST_F(QueryTest, TextGetResultMayBeOneOfItsArguments) {
    host.setReply("TG '1' 'alm_a' 'value'", "value=3");
    velk_string inOut("value");
    // Property and result are the same object. Clearing the result before the query text is built
    // would ask for an empty property and miss the primed reply.
    script.textGet(inOut, "1", "alm_a", inOut);
    EXPECT_EQ(inOut, "3");
    EXPECT_TRUE(debug.messages.empty());
}

// Found depends only on whether there was a reply: null means not found, while an empty reply
// counts as found with 0 and 0.
struct LookupCase {
    const char* reason;
    std::optional<std::string> reply;
    bool found;
    int device;
    int offset;
};

TEST(InstanceLookup, ReadsDeviceAndOffset) {
    // Blanks and quotes both separate tokens, and one at the very start leaves an empty first
    // token. "'12' '34'" therefore reads as "", "12", "34", which gives device 0 and offset 12.
    // Numbers are read up to the first character that does not fit, and those beyond the range are
    // clamped.
    const std::vector<LookupCase> cases = {
        {"device and offset", "12 34", true, 12, 34},
        {"null reply", std::nullopt, false, 0, 0},
        {"empty reply: found, nothing given", "", true, 0, 0},
        {"only a device", "12", true, 12, 0},
        {"further tokens ignored", "12 34 56", true, 12, 34},
        {"signs", "-5 +7", true, -5, 7},
        {"quoted tokens: the leading quote makes an empty first token", "'12' '34'", true, 0, 12},
        {"leading blanks make an empty first token", "  12   34", true, 0, 12},
        {"digits then other characters", "12abc 34x", true, 12, 34},
        {"no digits", "abc def", true, 0, 0},
        {"blanks inside quotes before the digits", "5 ' 9'", true, 5, 9},
        {"beyond the integer range clamps", "99999999999 -99999999999", true, INT_MAX, INT_MIN},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingHost lookupHost;
        TestScript lookupScript(&lookupHost);
        lookupHost.setReply("SD 'hyperdeck_1'", c.reply);
        // A value that no case expects, so an output left unwritten is noticed, also when nothing
        // is found.
        int device = -99;
        int offset = -99;
        EXPECT_EQ(lookupScript.instanceLookup("hyperdeck_1", &device, &offset), c.found);
        EXPECT_EQ(device, c.device);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(lookupHost.repliesGiven(), c.reply ? 1 : 0);
        EXPECT_EQ(lookupHost.repliesOutstanding(), 0);
    }
}

TEST_F(QueryTest, InstanceLookupHandsTheReplyBackOnceAfterDecodingIt) {
    // The host spoils a reply once it is handed back; reading it later would give 0s.
    host.setInstance("hyperdeck_1", 12, 34);
    int device = 0;
    int offset = 0;
    EXPECT_TRUE(script.instanceLookup("hyperdeck_1", &device, &offset));
    EXPECT_EQ(device, 12);
    EXPECT_EQ(offset, 34);
    expectHandedBackOnce("12 34");
}

TEST_F(QueryTest, InstanceLookupWithoutOutputsStillHandsBack) {
    host.setInstance("hyperdeck_1", 12, 34);
    // With no outputs wanted the reply still belongs to the host and must be released.
    EXPECT_TRUE(script.instanceLookup("hyperdeck_1", nullptr, nullptr));
    expectHandedBackOnce("12 34");
}

TEST_F(QueryTest, ControlListSplitsAtCommasInOrder) {
    host.setReply("XI '1' 'alm_'", "alm_a,alm_b");
    const velk_stringlist list = script.controlList("1", "alm_");
    std::vector<std::string> names;
    // By now the reply has been handed back and spoiled by the host, so the list must hold copies
    // of the names and not point into the reply.
    for (const velk_string& name : list) names.push_back(name.toStdString());
    EXPECT_EQ(names, (Texts{"alm_a", "alm_b"}));
    expectHandedBackOnce("alm_a,alm_b");
}

TEST_F(QueryTest, ControlListWithNullReplyIsEmpty) {
    EXPECT_EQ(script.controlList("1", "alm_").count(), 0u);
    EXPECT_EQ(host.calls().size(), 1u);
}

TEST_F(QueryTest, EachQueryReplyIsHandedBackSeparately) {
    host.setInstance("a", 1, 2);
    // The same name is asked for three times. Nothing is remembered between calls, so there are
    // three replies and three hand-backs.
    for (int i = 0; i < 3; ++i) script.instanceLookup("a", nullptr, nullptr);
    EXPECT_EQ(host.repliesGiven(), 3);
    EXPECT_EQ(host.repliesOutstanding(), 0);
}

TEST_F(QueryTest, DebugPrintFillsPlaceholdersInTurn) {
    // The placeholders are filled one text after another, starting with the lowest number.
    script.debugPrint("%1-%2-%3", "a", "b", "c");
    // Texts beyond the last placeholder change nothing; missing texts are empty.
    script.debugPrint("%1 and %2", "x", "y", "z");
    script.debugPrint("[%1][%2]", "only");
    // As chained arg(): the lowest placeholder still present takes the next text.
    script.debugPrint("%2 then %3", "first", "second");
    // One text fills both occurrences of its number, and a percent sign without a number stays as
    // it is.
    script.debugPrint("%1%1 %", "r");
    script.debugPrint("no placeholders", "unused");
    EXPECT_EQ(debug.messages,
              (Texts{"a-b-c", "x and y", "[only][]", "first then second", "rr %", "no placeholders"}));
    // The output goes to the debugger only and causes no host command.
    EXPECT_EQ(host.calls().size(), 0u);
}

}  // namespace
