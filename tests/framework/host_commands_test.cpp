// Every command text of the host channel, character by character.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/framework/test_script.h"
#include "tests/testkit/recording_host.h"

namespace {

using Texts = std::vector<std::string>;

// One row is one operation and the exact text it must send. The action is a function because the
// operations take different arguments, and the panel path is separate because it goes to the
// script's constructor.
struct CommandCase {
    const char* reason;
    const char* panelPath;
    std::function<void(TestScript&)> action;
    const char* expected;
};

// Field values are inserted as they are, apart from the quote, which goes out as a backquote
// because it would otherwise end the field. Percent signs in a value are not placeholders: "50%1
// of %2" has to arrive unchanged.
TEST(CommandTexts, EachOperationSendsItsTextWithModeZero) {
    const std::vector<CommandCase> cases = {
        {"register, first range", "", [](TestScript& s) { s.infoRegister(12, 1, 17, false); }, "IR 12 1 17"},
        {"register, further range", "", [](TestScript& s) { s.infoRegister(12, 50, 50, true); },
         "IR 12 50 50 'ADD'"},
        {"numbers are plain signed decimal", "", [](TestScript& s) { s.infoRegister(-3, 0, -100, false); },
         "IR -3 0 -100"},
        {"poll", "", [](TestScript& s) { s.infoPoll(12, 1, 17); }, "IP 12 1 17"},
        {"unregister", "", [](TestScript& s) { s.infoUnregister(12); }, "IU 12"},
        {"write with flag", "", [](TestScript& s) { s.infoWrite(12, "stop", 3, true); }, "IW 12 'stop' 3 1"},
        {"write without flag", "", [](TestScript& s) { s.infoWrite(30, "Recording", 2, false); },
         "IW 30 'Recording' 2 0"},
        {"write: placeholders in the value go out unchanged", "",
         [](TestScript& s) { s.infoWrite(30, "50%1 of %2", 2, false); }, "IW 30 '50%1 of %2' 2 0"},
        {"write: a quote inside a value cannot end its field", "",
         [](TestScript& s) { s.infoWrite(30, "it's", 2, false); }, "IW 30 'it`s' 2 0"},
        {"text put: a value cannot pose as further fields", "",
         [](TestScript& s) { s.textPut("text", "x' '1' 'logger", "1", "HD_Transport"); },
         "TP 'text=x` `1` `logger' '1' 'HD_Transport'"},
        {"instance lookup: a quote in the name stays inside its field", "",
         [](TestScript& s) { s.instanceLookup("a' 'b", nullptr, nullptr); }, "SD 'a` `b'"},
        {"write: empty value", "", [](TestScript& s) { s.infoWrite(30, "", 4096, false); }, "IW 30 '' 4096 0"},
        {"timer start", "", [](TestScript& s) { s.timerStart(5, 30000); }, "ET 5 30000"},
        {"timer start with period 0 is the stop text", "", [](TestScript& s) { s.timerStart(3, 0); }, "ET 3"},
        {"timer start, negative period is still a period", "", [](TestScript& s) { s.timerStart(3, -1); },
         "ET 3 -1"},
        {"timer stop", "", [](TestScript& s) { s.timerStop(3); }, "ET 3"},
        {"text put", "", [](TestScript& s) { s.textPut("text", "OK", "1", "HD_Comms"); },
         "TP 'text=OK' '1' 'HD_Comms'"},
        {"text put: placeholders in the value go out unchanged", "",
         [](TestScript& s) { s.textPut("text", "%1 %2", "1", "logger"); }, "TP 'text=%1 %2' '1' 'logger'"},
        {"text put: empty value", "", [](TestScript& s) { s.textPut("text", "", "1", "logger"); },
         "TP 'text=' '1' 'logger'"},
        {"panel show, no panel path", "", [](TestScript& s) { s.panelShow("1", "status.velk_ui", ""); },
         "PS '1' 'status.velk_ui'"},
        {"panel show, panel path in front", "panels", [](TestScript& s) { s.panelShow("1", "status.velk_ui", ""); },
         "PS '1' 'panels/status.velk_ui'"},
        {"panel show with extra", "", [](TestScript& s) { s.panelShow("1", "status.velk_ui", "modal"); },
         "PS '1' 'status.velk_ui' 'modal'"},
        {"panel show with panel path and extra", "a/b",
         [](TestScript& s) { s.panelShow("2", "x.velk_ui", "e"); }, "PS '2' 'a/b/x.velk_ui' 'e'"},
        {"state", "", [](TestScript& s) { s.stateSet("1", "MajorError"); }, "CS '1' 'MajorError'"},
        {"instance lookup", "", [](TestScript& s) { s.instanceLookup("hyperdeck_1", nullptr, nullptr); },
         "SD 'hyperdeck_1'"},
        {"instance lookup: a placeholder in the name stays", "",
         [](TestScript& s) { s.instanceLookup("a%1b", nullptr, nullptr); }, "SD 'a%1b'"},
        {"control list", "", [](TestScript& s) { s.controlList("1", "alm_"); }, "XI '1' 'alm_'"},
        {"control list: a placeholder in the panel does not take the pattern", "",
         [](TestScript& s) { s.controlList("p%1", "%2"); }, "XI 'p%1' '%2'"},
        {"text get", "",
         [](TestScript& s) {
             // Only the command text is checked here, so the result is dropped. What textGet reads
             // from a reply is covered by the query tests.
             velk_string result;
             s.textGet("value", "1", "alm_a", result);
         },
         "TG '1' 'alm_a' 'value'"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingHost host;  // no replies: every query is answered with null
        TestScript script(&host, c.panelPath);
        c.action(script);
        // Exactly one call, even for the queries: a null reply must not be followed by a
        // hand-back.
        ASSERT_EQ(host.calls().size(), 1u);
        EXPECT_EQ(host.calls()[0].text, c.expected);
        EXPECT_EQ(host.calls()[0].mode, VELK_HOST_SEND);
    }
}

TEST(CommandTexts, WithoutHostNothingIsSentAndTheNoReplyResultsHold) {
    // With a null host the operations must return normally. The rest of the test fixes which
    // results a caller then sees.
    TestScript script(nullptr);
    script.infoRegister(1, 2, 3, true);
    // 300 characters also take the path for overlong values, with no host behind it.
    script.infoWrite(1, std::string(300, 'x'), 2, true);
    script.timerStart(1, 100);
    script.textPut("text", "x", "1", "c");
    script.stateSet("1", "MajorError");
    // Starts with a text so that the check proves the result is cleared and not just left alone.
    velk_string result("stale");
    script.textGet("value", "1", "c", result);
    EXPECT_EQ(result, "");
    // Starting values other than 0 show that both outputs are set even when the lookup finds
    // nothing.
    int device = 7;
    int offset = 8;
    EXPECT_FALSE(script.instanceLookup("x", &device, &offset));
    EXPECT_EQ(device, 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(script.controlList("1", "alm_").count(), 0u);
    // No host counts as shown. Only a null answer from a host that is there gives false.
    EXPECT_TRUE(script.panelShow("1", "status.velk_ui", ""));
}

TEST(PanelShow, TrueUnlessTheHostAnswersNull) {
    RecordingHost host;
    TestScript script(&host);
    EXPECT_TRUE(script.panelShow("1", "status.velk_ui", ""));
    // From now on the host answers "PS" with null, which is the one case reported as failure.
    host.setPanelShowAnswers(false);
    EXPECT_FALSE(script.panelShow("1", "status.velk_ui", ""));
    // The reply of "PS" is never handed back (the host would flag it).
    EXPECT_EQ(host.commands(), (Texts{"PS '1' 'status.velk_ui'", "PS '1' 'status.velk_ui'"}));
}

TEST(InfoWrite, WarnsAboveTwoHundredFiftySixCharactersAndSendsInFull) {
    RecordingHost host;
    TestScript script(&host);
    DebugCapture debug;
    // 256 is the longest value that passes without a warning and 257 the shortest that causes one.
    const std::string limit(256, 'a');
    const std::string over(257, 'b');
    script.infoWrite(1, limit, 2, false);
    EXPECT_TRUE(debug.messages.empty());
    script.infoWrite(1, over, 2, false);
    EXPECT_EQ(debug.messages, Texts{"The IW string is too long (max 256 chars)\n"});
    // The warning does not shorten anything: all 257 characters are sent.
    EXPECT_EQ(host.commands(), (Texts{"IW 1 '" + limit + "' 2 0", "IW 1 '" + over + "' 2 0"}));
}

// Command texts are built on the stack while they fit and move to the heap
// beyond: every piece of the text may be the one that crosses, and a quote
// replaced in a field that crosses must still be replaced.
TEST(CommandTexts, LongTextsComeOutWholeWhereverTheyOutgrowTheStack) {
    // In the "IW" command 11 characters come before the value and 6 after it. The value thus ends
    // at character 247 for the shortest length and 263 for the longest, and the whole text runs
    // from 253 to 269. No length exceeds 256, so the overlong warning stays out of the debugger
    // output.
    for (std::size_t length = 236; length <= 252; ++length) {
        SCOPED_TRACE("a value of " + std::to_string(length) + " characters");
        RecordingHost host;
        TestScript script(&host);
        DebugCapture debug;
        // The quote is the last character of the value, which moves it through the same range of
        // positions as the end of the field.
        const std::string value = std::string(length - 1, 'v') + "'";
        script.infoWrite(123456, value, -7, true);
        // Here the property name is long as well, so the text grows past the limit in an earlier
        // piece and the quote is replaced long after that.
        script.textPut(std::string(length, 'p'), value, "1", "logger");
        const std::string escaped = std::string(length - 1, 'v') + "`";
        EXPECT_EQ(host.commands(), (Texts{"IW 123456 '" + escaped + "' -7 1",
                                          "TP '" + std::string(length, 'p') + "=" + escaped + "' '1' 'logger'"}));
        const std::string replaced = "A quote in a command field went out as a backquote\n";
        // One report per command, and each of the two commands carries one quote.
        EXPECT_EQ(debug.messages, (Texts{replaced, replaced}));
    }
}

TEST(CommandFields, AQuoteInsideAFieldIsReportedOnTheDebuggerOutput) {
    RecordingHost host;
    TestScript script(&host);
    DebugCapture debug;
    // The quotes that delimit the fields are not reported, only one that is part of a value.
    script.textPut("text", "plain", "1", "logger");
    EXPECT_TRUE(debug.messages.empty());
    script.textPut("text", "it's", "1", "logger");
    EXPECT_EQ(debug.messages, Texts{"A quote in a command field went out as a backquote\n"});
}

}  // namespace
