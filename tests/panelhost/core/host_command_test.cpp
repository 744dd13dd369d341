// The command parser, row by row: what each text means, or why it is refused.
#include "panelhost/core/host_command.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>

namespace panelhost {
namespace {

// One row that must parse. The text has to give exactly this record. The rows also feed the
// vocabulary check and the comparison with the view parser, so a row added here is tried in three
// tests.
struct Accepted {
    // A C string, so a row cannot contain a NUL character.
    const char* text;
    // A variant: a row matches when the alternative and its fields are both equal.
    HostCommand command;
    const char* reason;
};

// Absent and empty stay apart in the optional fields. ET 3 gives no period while ET 3 0 gives a
// period of 0, and PS '1' 'a' gives no extra while PS '1' 'a' '' gives an empty one. In IW 12 'a'
// 3 1' 5 0 the last two numbers are slot 5 and flag 0, which leaves a' 3 1 as the value.
const Accepted accepted[] = {
    {"IR 12 50 50", InfoRegisterCommand{12, 50, 50, false}, "a first range replaces"},
    {"IR 12 50 50 'ADD'", InfoRegisterCommand{12, 50, 50, true}, "'ADD' extends"},
    {"IR -2147483648 0 2147483647", InfoRegisterCommand{INT32_MIN, 0, INT32_MAX, false},
     "every 32-bit number parses; ranges are the host's to check"},
    {"IR 007 1 1", InfoRegisterCommand{7, 1, 1, false}, "leading zeros are still decimal"},
    {"IP 12 101 117", InfoPollCommand{12, 101, 117}, "a poll"},
    {"IU 12", InfoUnregisterCommand{12}, "an unregister"},
    {"IW 12 'stop' 3 1", InfoWriteCommand{12, "stop", 3, true}, "the plain write"},
    {"IW 12 '' 3 0", InfoWriteCommand{12, "", 3, false}, "an empty value"},
    {"IW 12 'it's 3' 5 0", InfoWriteCommand{12, "it's 3", 5, false}, "a quote inside the value stays in it"},
    {"IW 12 'a' 3 1' 5 0", InfoWriteCommand{12, "a' 3 1", 5, false},
     "a value that looks like slot and flag cannot move them: the last quote before them closes it"},
    {"IW 12 'x' 'y' 5 1", InfoWriteCommand{12, "x' 'y", 5, true}, "quote, blank, quote inside the value"},
    {"IW 12 '  two  blanks ' 4096 0", InfoWriteCommand{12, "  two  blanks ", 4096, false}, "blanks are kept"},
    {"IW 12 'line\nbreak\r' 5 1", InfoWriteCommand{12, "line\nbreak\r", 5, true}, "line ends are kept"},
    {"IW 12 '%1' 5 1", InfoWriteCommand{12, "%1", 5, true}, "placeholders are just text"},
    {"ET 3", TimerCommand{3, std::nullopt}, "no period: stop"},
    {"ET 3 0", TimerCommand{3, 0}, "a period of 0 parses (the host stops the timer)"},
    {"ET 5 30000", TimerCommand{5, 30000}, "start"},
    {"ET 1 -5", TimerCommand{1, -5}, "a negative period parses (the host stops the timer)"},
    {"TP 'text=OK' '1' 'HD_Comms'", TextPutCommand{"text", "OK", "1", "HD_Comms"}, "the plain put"},
    {"TP 'text=a=b' '1' 'logger'", TextPutCommand{"text", "a=b", "1", "logger"}, "split at the first ="},
    {"TP 'text=' '1' 'logger'", TextPutCommand{"text", "", "1", "logger"}, "an empty value"},
    {"TP 'text=it's' '1' 'logger'", TextPutCommand{"text", "it's", "1", "logger"}, "a quote in the value"},
    {"TP 'text=x' 'y' '1' 'logger'", TextPutCommand{"text", "x' 'y", "1", "logger"},
     "a value that looks like a field: panel and control are the last two fields"},
    {"TP 'text=Status 0 => Log opened\n' '1' 'logger'",
     TextPutCommand{"text", "Status 0 => Log opened\n", "1", "logger"}, "a logged line with its line end"},
    {"TP 'text=ok' '' ''", TextPutCommand{"text", "ok", "", ""}, "empty panel and control are still fields"},
    {"TG '1' 'alm_a' 'value'", TextGetCommand{"1", "alm_a", "value"}, "a get"},
    {"TG '1' 'alm_a' 'all'", TextGetCommand{"1", "alm_a", "all"}, "all properties"},
    {"PS '1' 'status.velk_ui'", PanelShowCommand{"1", "status.velk_ui", std::nullopt}, "show, no extra"},
    {"PS '1' 'panels/status.velk_ui' 'x y'", PanelShowCommand{"1", "panels/status.velk_ui", std::string("x y")},
     "show with an extra field"},
    {"PS '1' 'a' ''", PanelShowCommand{"1", "a", std::string()}, "an empty extra field is still given"},
    {"CS '1' 'MajorError'", StateSetCommand{"1", "MajorError"}, "a state"},
    {"SD 'hyperdeck_1'", InstanceLookupCommand{"hyperdeck_1"}, "a lookup"},
    {"SD ''", InstanceLookupCommand{""}, "an empty name is a name"},
    {"XI '1' 'alm_'", ControlListCommand{"1", "alm_"}, "a control list"},
    {"AS", AllStopCommand{}, "goodbye"},
};

// Adds nothing to its base but the row type. Each row becomes a test of its own, so one failing
// row does not keep the others from running.
class AcceptedCommand : public ::testing::TestWithParam<Accepted> {};

// Parses the text, formats the record and parses that text again. Both parses are held against the
// record in the row, so IR 007 1 1 passes when device 7 comes out twice, however the formatter
// writes it.
TEST_P(AcceptedCommand, ParsesToItsRecordAndBack) {
    const Accepted& row = GetParam();
    const ParsedCommand parsed = parseHostCommand(row.text);
    // Fatal, because the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(parsed.command.has_value()) << row.reason << ": " << parsed.error;
    // The comparison sits inside EXPECT_TRUE and the formatted command is streamed by hand, so a
    // failure reads as command text.
    EXPECT_TRUE(*parsed.command == row.command) << row.reason << ": got " << formatHostCommand(*parsed.command);
    // The record's text is the text sent, apart from the leading zeros.
    const ParsedCommand again = parseHostCommand(formatHostCommand(*parsed.command));
    // The formatted text could be refused although the first parse succeeded, so the second
    // optional needs its own check before it is read.
    ASSERT_TRUE(again.command.has_value()) << row.reason;
    EXPECT_TRUE(*again.command == row.command) << row.reason;
}

// gtest names the cases by position: the first row runs as
// Rows/AcceptedCommand.ParsesToItsRecordAndBack/0. Inserting a row shifts the numbers after it, so
// the reason text is the steadier way to tell which row failed.
INSTANTIATE_TEST_SUITE_P(Rows, AcceptedCommand, ::testing::ValuesIn(accepted));

// The round trip above proves only the commands that have a row: a verb added
// to the vocabulary without one would go untried.
TEST(Vocabulary, EveryCommandHasAnAcceptedRowAndAVerbOfItsOwn) {
    std::map<size_t, std::string> verbOf;  // alternative of HostCommand -> the verb its text starts with
    for (const Accepted& row : accepted) {
        // The verb is taken from the formatter's output, not from row.text.
        const std::string text = formatHostCommand(row.command);
        // AS has no blank: find then gives npos and substr takes the whole text. Several rows of
        // one alternative write to the same entry, and the last one stays.
        verbOf[row.command.index()] = text.substr(0, text.find(' '));
    }
    // The count comes from the variant type, so a new alternative is looked for here without a
    // change to this test.
    for (size_t alternative = 0; alternative < std::variant_size_v<HostCommand>; ++alternative) {
        EXPECT_EQ(verbOf.count(alternative), 1u) << "alternative " << alternative << " of HostCommand has no row";
    }
    // The map holds one entry for each alternative, so a verb that is already in this set belongs
    // to two different commands.
    std::set<std::string> verbs;
    for (const auto& entry : verbOf) {
        EXPECT_TRUE(verbs.insert(entry.second).second) << entry.second << " stands for two commands";
    }
}

// One row that must be refused, with a piece of the error it has to give.
struct Refused {
    const char* text;
    // Searched for inside the error, so the wording around it may change without touching the row.
    const char* errorHolds;
    const char* reason;
};

// Two kinds of refusal are told apart. A first word outside the vocabulary is quoted back whole:
// IRX 1 2 3 is unknown as IRX, not read as IR with bad numbers. A known verb with wrong fields
// answers with the form of its command. The number range is probed just past its end: 2147483648
// is one more than the largest number accepted above.
const Refused refused[] = {
    {"", "empty", "nothing at all"},
    {"as", "unknown command \"as\"", "verbs are upper case"},
    {"IX 1", "unknown command \"IX\"", "no such verb"},
    {"IRX 1 2 3", "unknown command \"IRX\"", "a verb is two letters"},
    {"AS ", "AS alone", "AS takes nothing"},
    {"IR", "IR device first last", "no fields"},
    {"IR 12 50", "IR device first last", "too few numbers"},
    {"IR 12 50 50 50", "IR device first last", "too many numbers"},
    {"IR 12 50 50 'add'", "IR device first last", "'ADD' is upper case"},
    {"IR 12 50 50 ADD", "IR device first last", "'ADD' is quoted"},
    {"IR 12  50 50", "IR device first last", "two blanks"},
    {"IR 12 50 50 ", "IR device first last", "a trailing blank"},
    {" IR 12 50 50", "unknown command", "a leading blank"},
    {"IR 12 5a 50", "IR device first last", "not a number"},
    {"IR +1 1 1", "IR device first last", "no plus sign"},
    {"IR - 1 1", "IR device first last", "a sign alone"},
    {"IR 2147483648 1 1", "IR device first last", "beyond 32 bits"},
    {"IR 99999999999999999999 1 1", "IR device first last", "far beyond 32 bits"},
    {"IR 12 50 50\n", "IR device first last", "a line end after the command"},
    {"IP 12 1", "IP device first last", "a poll needs a range"},
    {"IU", "IU device", "an unregister needs a device"},
    {"IU 12 13", "IU device", "one device only"},
    {"IW 12 stop 3 1", "IW device 'value' slot flag", "an unquoted value"},
    {"IW 12 'stop' 3 2", "IW device 'value' slot flag", "the flag is 0 or 1"},
    {"IW 12 'stop' 3", "IW device 'value' slot flag", "no flag"},
    {"IW 12 'stop 3 1", "IW device 'value' slot flag", "the value is never closed"},
    {"IW 12 ' 3 1", "IW device 'value' slot flag", "one quote cannot open and close"},
    {"IW 'x' 3 1", "IW device 'value' slot flag", "no device"},
    {"IW 12 'x' three 1", "IW device 'value' slot flag", "a slot that is no number"},
    {"IW 12 'x'  3 1", "IW device 'value' slot flag", "two blanks before the slot"},
    {"ET", "ET id [period]", "no timer"},
    {"ET a", "ET id [period]", "a timer that is no number"},
    {"ET 1 2 3", "ET id [period]", "too many numbers"},
    {"TP 'text' '1' 'logger'", "TP 'property=value' 'panel' 'control'", "no ="},
    {"TP '=x' '1' 'logger'", "TP 'property=value' 'panel' 'control'", "no property name"},
    {"TP 'text=a' '1'", "TP 'property=value' 'panel' 'control'", "two fields only"},
    {"TP text=a '1' 'c'", "TP 'property=value' 'panel' 'control'", "an unquoted first field"},
    {"TP 'text=a' '1' 'c", "TP 'property=value' 'panel' 'control'", "the control is never closed"},
    {"TP 'text=a''1' 'c'", "TP 'property=value' 'panel' 'control'", "no blank between fields"},
    {"TP", "TP 'property=value' 'panel' 'control'", "no fields"},
    {"TG '1' 'c'", "TG 'panel' 'control' 'property'", "two fields"},
    {"TG '1' 'c' 'p' 'q'", "TG 'panel' 'control' 'property'", "four fields"},
    {"TG '1' 'c''p'", "TG 'panel' 'control' 'property'", "no blank between fields"},
    {"TG '1' 'c' 'p", "TG 'panel' 'control' 'property'", "never closed"},
    {"TG '1' 'c' 'p' ", "TG 'panel' 'control' 'property'", "a trailing blank"},
    {"PS '1'", "PS 'panel' 'file' ['extra']", "no file"},
    {"PS '1' 'a' 'b' 'c'", "PS 'panel' 'file' ['extra']", "four fields"},
    {"CS '1'", "CS 'panel' 'state'", "no state"},
    {"SD", "SD 'name'", "no name"},
    {"SD 'a' 'b'", "SD 'name'", "two names"},
    {"SD 'it's'", "SD 'name'", "a quote inside a name field"},
    {"XI '1'", "XI 'panel' 'pattern'", "no pattern"},
};

// A fixture has one parameter type, so the refused rows need a class apart from AcceptedCommand.
class RefusedCommand : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedCommand, SaysWhy) {
    const Refused& row = GetParam();
    const ParsedCommand parsed = parseHostCommand(row.text);
    // gtest evaluates the streamed part only when the check fails. A command is present in that
    // case, so the dereference does not meet an empty optional.
    EXPECT_FALSE(parsed.command.has_value()) << row.reason << ": parsed as " << formatHostCommand(*parsed.command);
    // The check above is not fatal, so a row that was wrongly accepted still has its error text
    // compared here.
    EXPECT_NE(parsed.error.find(row.errorHolds), std::string::npos)
        << row.reason << ": the error was \"" << parsed.error << "\"";
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedCommand, ::testing::ValuesIn(refused));

// The host reads every command as views into its text: they must mean what
// the records mean, row for row, and be refused for the same reasons.
TEST(CommandViews, ReadEveryRowAsTheRecordsDo) {
    for (const Accepted& row : accepted) {
        // The views point into the row's text, a string literal that lives as long as the program.
        const ParsedCommandView view = parseHostCommandView(row.text);
        // Fatal for the whole loop: the first accepted row that the view parser refuses ends this
        // test.
        ASSERT_TRUE(view.command.has_value()) << row.reason << ": " << view.error;
        // The results are compared by the position of the alternative and by formatted text, not
        // with ==. This line needs both variants to list their alternatives in the same order.
        EXPECT_EQ(view.command->index(), row.command.index()) << row.reason;
        EXPECT_EQ(formatHostCommand(*view.command), formatHostCommand(row.command)) << row.reason;
    }
    for (const Refused& row : refused) {
        const ParsedCommandView view = parseHostCommandView(row.text);
        EXPECT_FALSE(view.command.has_value()) << row.reason;
        // The whole error must equal that of the record parser, where SaysWhy looks for a piece of
        // it.
        EXPECT_EQ(view.error, parseHostCommand(row.text).error) << row.reason;
    }
}

TEST(QuotedForMessage, ShowsControlCharactersAndCutsLongTexts) {
    // Line end, return and tab become two-character escapes, the backslash is doubled, and the
    // bytes 0x01 and 0xFF become two hex digits. 0xFF is negative where char is signed and must
    // still give FF, not a sign-extended number.
    EXPECT_EQ(quotedForMessage("a\nb\r\t\\\x01\xff"), "\"a\\nb\\r\\t\\\\\\x01\\xFF\"");
    // Four of the 300 characters remain. The dots stand outside the closing quote, so a cut text
    // cannot be taken for one that ends in dots.
    EXPECT_EQ(quotedForMessage(std::string(300, 'x'), 4), "\"xxxx\"...");
    // An empty text still shows as a pair of quotes, so it stays visible in a message.
    EXPECT_EQ(quotedForMessage(""), "\"\"");
}

}  // namespace
}  // namespace panelhost
