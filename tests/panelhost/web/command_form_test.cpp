// The page's forms as console lines: exactly one line of allowed values, or
// a refusal with the reason; and every line made reads back, through the
// console's own parser, as the action the form asked for.
#include "panelhost/web/command_form.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/web/fault_offers.h"

namespace panelhost::web {
namespace {

std::vector<std::string> everyFault() {
    std::vector<std::string> names;
    for (const FaultOffer& offer : faultOffers()) names.push_back(offer.name);
    return names;
}

struct FormCase {
    const char* action;
    Form form;
    std::string line;  // "" when refused
    const char* why;
};

FormLine lineOf(const FormCase& c) {
    const std::string action = c.action;
    if (action == "studio") return studioLine(c.form);
    if (action == "instance") return instanceLine(c.form);
    return faultLine(c.form, everyFault());
}

TEST(CommandForm, BecomesOneLineOfAllowedValuesOrIsRefused) {
    const FormCase cases[] = {
        {"studio", {{"status", "2"}}, "studio 2", "transmit"},
        {"studio", {{"status", "0"}}, "studio 0", "off"},
        {"studio", {{"status", "4"}}, "", "no such status"},
        {"studio", {{"status", "02"}}, "", "a number, not its spelling"},
        {"studio", {{"status", "2\nquit"}}, "", "a second line"},
        {"studio", {{"status", ""}}, "", "empty"},
        {"studio", {}, "", "missing"},
        {"fault", {{"fault", "disconnect"}}, "fault disconnect", "no arguments"},
        {"fault", {{"fault", "stuck-in-preview"}, {"value", "on"}}, "fault stuck-in-preview on", "a switch"},
        {"fault", {{"fault", "stuck-in-preview"}, {"value", "maybe"}}, "", "a switch is on or off"},
        {"fault", {{"fault", "stuck-in-preview"}}, "", "its argument missing"},
        {"fault", {{"fault", "disk"}, {"disk", "2"}, {"value", "empty"}}, "fault disk 2 empty", "disk and media"},
        {"fault", {{"fault", "disk"}, {"disk", "3"}, {"value", "empty"}}, "", "there are disks 1 and 2"},
        {"fault", {{"fault", "remaining"}, {"disk", "1"}, {"value", "600"}}, "fault remaining 1 600", "seconds"},
        {"fault", {{"fault", "remaining"}, {"disk", "1"}, {"value", "-5"}}, "", "negative"},
        {"fault", {{"fault", "remaining"}, {"disk", "1"}, {"value", "1e3"}}, "", "digits only"},
        {"fault", {{"fault", "remaining"}, {"disk", "1"}, {"value", "9999999999"}}, "", "too large"},
        {"fault", {{"fault", "record-delay"}, {"value", "500"}}, "fault record-delay 500ms", "milliseconds"},
        {"fault", {{"fault", "operate"}, {"value", "rewind"}}, "fault operate rewind", "an operator's state"},
        {"fault", {{"fault", "operate"}, {"value", "eject"}}, "", "not a state"},
        {"fault", {{"fault", "connection"}, {"value", "offline"}}, "fault connection \"offline\"", "quoted text"},
        {"fault", {{"fault", "connection"}, {"value", "a\x01" "b"}}, "", "a control character"},
        {"fault", {{"fault", "connection"}, {"value", std::string(41, 'x')}}, "", "longer than 40"},
        {"fault", {{"fault", "late-tick"}, {"value", "1"}}, "", "the host's fault, not the recorder's"},
        {"fault", {{"fault", "disconnect; quit"}}, "", "no such fault"},
        {"fault", {{"fault", "disconnect"}, {"value", "x"}}, "", "a field the fault does not take"},
        {"instance", {{"name", "studio2_rot"}}, "instance studio2_rot", "a name"},
        {"instance", {{"name", "a.b-c_1"}}, "instance a.b-c_1", "every character a name may have"},
        {"instance", {{"name", "studio1 quit"}}, "", "a blank"},
        {"instance", {{"name", "x\"y"}}, "", "a quote"},
        {"instance", {{"name", std::string(65, 'a')}}, "", "longer than 64"},
        {"instance", {{"name", "\xc3\xa9t\xc3\xa9"}}, "", "letters beyond ASCII"},
    };
    for (const FormCase& c : cases) {
        const FormLine made = lineOf(c);
        EXPECT_EQ(made.line, c.line) << c.why;
        EXPECT_EQ(made.ok(), !c.line.empty()) << c.why << ": " << made.error;
    }
}

TEST(CommandForm, TheConsoleReadsBackTheTextTheFormGave) {
    // Quotes, backslashes and hashes (a comment, bare) survive the quoting.
    for (const std::string text : {"off line", "say \"hi\"", "back\\slash", "#1 deck", "  padded  "}) {
        const FormLine made = faultLine({{"fault", "transport"}, {"value", text}}, everyFault());
        ASSERT_TRUE(made.ok()) << made.error;
        const scenario::Step step = scenario::parseCommand(made.line);
        const auto* action = std::get_if<scenario::Action>(&step.what);
        ASSERT_NE(action, nullptr) << made.line;
        EXPECT_EQ(action->fault.name(), "transport");
        EXPECT_EQ(action->fault.text(0), text) << made.line;
    }
}

TEST(CommandForm, EveryOfferedFaultWithGoodArgumentsIsALineTheConsoleTakes) {
    for (const FaultOffer& offer : faultOffers()) {
        Form form{{"fault", offer.name}};
        for (const FaultArgument& argument : offer.arguments) {
            form[argument.field] = argument.kind == FaultArgument::Kind::choice ? argument.choices.front()
                                   : argument.kind == FaultArgument::Kind::text ? "Connected"
                                                                                : "1";
        }
        const FormLine made = faultLine(form, everyFault());
        ASSERT_TRUE(made.ok()) << offer.name << ": " << made.error;
        EXPECT_NO_THROW(scenario::parseCommand(made.line)) << made.line;
    }
}

TEST(CommandForm, OnlyTheFaultsTheRecorderTakes) {
    const FormLine made = faultLine({{"fault", "disk"}, {"disk", "1"}, {"value", "empty"}}, {"disconnect"});
    EXPECT_FALSE(made.ok());
    EXPECT_NE(made.error.find("takes the faults disconnect"), std::string::npos) << made.error;
}

}  // namespace
}  // namespace panelhost::web
