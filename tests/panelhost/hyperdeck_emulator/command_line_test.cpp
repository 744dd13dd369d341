// hyperdeck-emulator's command line: its values, its help and version, and
// the one-line refusals, said as panelhost says its own.
#include "panelhost/hyperdeck_emulator/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelhost::deckemu {
namespace {

using Action = EmulatorCommandLine::Action;

TEST(EmulatorCommandLine, ReadsItsOptionsWithTheDefaultsForTheRest) {
    EmulatorCommandLine line = parseEmulatorCommandLine({});
    EXPECT_EQ(line.action, Action::run);
    EXPECT_EQ(line.server.port, 9993);
    EXPECT_EQ(line.server.listenAddress, "127.0.0.1");
    EXPECT_EQ(line.server.secondsPerTick, 1);
    EXPECT_EQ(line.server.slotCount, 2);
    EXPECT_FALSE(line.server.remoteOff);
    EXPECT_FALSE(line.server.logTraffic);

    line = parseEmulatorCommandLine({"--port", "0", "--listen=::1", "--seconds-per-tick", "60", "--slots", "5",
                                     "--remote-off", "--verbose"});
    EXPECT_EQ(line.server.port, 0);
    EXPECT_EQ(line.server.listenAddress, "::1");
    EXPECT_EQ(line.server.secondsPerTick, 60);
    EXPECT_EQ(line.server.slotCount, 5);
    EXPECT_TRUE(line.server.remoteOff);
    EXPECT_TRUE(line.server.logTraffic);
}

TEST(EmulatorCommandLine, HelpShowsReadableValuesAndTheDefaultsAndVersionTheProjects) {
    const EmulatorCommandLine help = parseEmulatorCommandLine({"--help"});
    EXPECT_EQ(help.action, Action::help);
    for (const char* text : {"Usage: hyperdeck-emulator", "--port PORT", "(default 9993)", "--listen ADDR",
                             "(default 127.0.0.1)", "--slots N", "fault disk-full", "Exit status: 0"}) {
        EXPECT_NE(help.text.find(text), std::string::npos) << text << " in:\n" << help.text;
    }
    for (const char* raw : {"TEXT", " INT", "INT:"}) {
        EXPECT_EQ(help.text.find(raw), std::string::npos) << "the parser's own type name " << raw;
    }
    const EmulatorCommandLine version = parseEmulatorCommandLine({"--version"});
    EXPECT_EQ(version.action, Action::version);
    EXPECT_EQ(version.text, std::string("hyperdeck-emulator ") + PANELHOST_TEST_VERSION + "\n");
}

TEST(EmulatorCommandLine, RefusesWhatItCannotUseInOneLine) {
    const struct {
        std::vector<std::string> args;
        const char* message;
        const char* why;
    } cases[] = {
        {{"--port", "70000"}, "--port is 0 to 65535, not 70000", "a port past the last"},
        {{"--port", "x"}, "--port is 0 to 65535, not x", "a port that is no number"},
        {{"--port", "-1"}, "--port is 0 to 65535, not -1", "a negative port"},
        {{"--port"}, "--port needs a value", "the option ends the line"},
        {{"--port", "1", "--port", "2"}, "--port is given twice", "one port"},
        {{"--listen="}, "--listen needs a value", "an empty address"},
        {{"--slots", "0"}, "--slots is 1 to 5, not 0", "a deck without slots"},
        {{"--seconds-per-tick", "86401"}, "--seconds-per-tick is 1 to 86400", "more than a day a second"},
        {{"--prot", "1"}, "unknown option --prot, did you mean --port?", "a mistyped option"},
        {{"--frobnicate"}, "unknown option --frobnicate", "an option it does not have"},
        {{"9993"}, "takes no argument 9993", "a port without its option"},
        {{"--port", "1\n2"}, "not 1\\x0a2", "a line end in a value is shown escaped"},
    };
    for (const auto& row : cases) {
        try {
            parseEmulatorCommandLine(row.args);
            ADD_FAILURE() << "accepted: " << row.why;
        } catch (const EmulatorUsageError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(row.message), std::string::npos) << row.why << ": " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << row.why << ": " << message;
            EXPECT_NE(message.find("(try hyperdeck-emulator --help)"), std::string::npos) << row.why << ": " << message;
        }
    }
}

}  // namespace
}  // namespace panelhost::deckemu
