// The console's lines, row by row: what each switches on the deck, and the
// lines it refuses without changing anything.
#include "panelhost/hyperdeck_emulator/console.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/panelhost/hyperdeck_emulator/emulator_fixture.h"

namespace panelhost {
namespace deckemu {
namespace testing {
namespace {

struct ConsoleRow {
    const char* line;
    const char* outputStart;  // "ok", "error", ...
    std::function<bool(Server&)> holds;
    const char* reason;
};

const ConsoleRow consoleRows[] = {
    {"fault reject-second-client on", "ok", [](Server& s) { return s.deck().faults().rejectSecondClient; }, "on"},
    {"fault disk-full on", "ok", [](Server& s) { return s.deck().faults().diskFull; }, "disk full"},
    {"fault no-disk on", "ok", [](Server& s) { return s.deck().faults().noDisk; }, "no disk"},
    {"fault no-input on", "ok", [](Server& s) { return s.deck().faults().noInput; }, "no input"},
    {"fault silent on", "ok", [](Server& s) { return s.deck().faults().silent; }, "silent"},
    {"fault notifications-lost on", "ok", [](Server& s) { return s.deck().faults().notificationsLost; },
     "508s lost"},
    {"fault remote-disabled on", "ok", [](Server& s) { return !s.deck().remoteEnabled(); },
     "the deck's remote switch"},
    {"  fault   disk-full   on  ", "ok", [](Server& s) { return s.deck().faults().diskFull; }, "blanks are free"},
    {"fault name-chars on", "ok",
     [](Server& s) { return s.deck().faults().refusedNameChars == defaultRefusedNameChars; }, "the usual set"},
    {"fault name-chars on #%", "ok", [](Server& s) { return s.deck().faults().refusedNameChars == "#%"; },
     "characters of one's own"},
    {"fault eject 2", "ok", [](Server& s) { return !s.deck().slot(2).mounted; }, "an eject"},
    {"set recording-time 2 60", "ok", [](Server& s) { return s.deck().slot(2).recordingTime == 60; },
     "record time"},
    {"fault drop", "ok", [](Server&) { return true; }, "with nobody connected"},
    {"status", "transport preview", [](Server&) { return true; }, "status"},
    {"", "", [](Server&) { return true; }, "an empty line says nothing"},
    {"fault disk-full maybe", "error", [](Server& s) { return !s.deck().faults().diskFull; }, "on or off only"},
    {"fault disk-full", "error", [](Server& s) { return !s.deck().faults().diskFull; }, "a switch needs its word"},
    {"fault eject 3", "error", [](Server& s) { return s.deck().slot(1).mounted && s.deck().slot(2).mounted; },
     "no slot 3"},
    {"fault eject x", "error", [](Server& s) { return s.deck().slot(1).mounted; }, "no number"},
    {"set recording-time 1 -5", "error", [](Server& s) { return s.deck().slot(1).recordingTime == 14400; },
     "no negative time"},
    {"fault name-chars off #", "error", [](Server& s) { return s.deck().faults().refusedNameChars.empty(); },
     "off takes no characters"},
    {"fault frobnicate on", "error", [](Server&) { return true; }, "an unknown fault"},
    {"frobnicate", "error", [](Server&) { return true; }, "an unknown command"},
};

TEST(DeckEmulatorConsole, SwitchesFaultsAndRefusesWhatItDoesNotKnow) {
    for (const ConsoleRow& row : consoleRows) {
        asio::io_context io;
        Server server(io, testOptions());
        ConsoleResult result = runConsoleLine(server, row.line);
        EXPECT_EQ(result.output.rfind(row.outputStart, 0), 0u) << row.reason << ": " << result.output;
        EXPECT_TRUE(row.holds(server)) << row.reason;
        EXPECT_FALSE(result.quit) << row.reason;
    }
}

TEST(DeckEmulatorConsole, SwitchesBackOffAndQuits) {
    asio::io_context io;
    Server server(io, testOptions());
    runConsoleLine(server, "fault name-chars on");
    runConsoleLine(server, "fault name-chars off");
    EXPECT_TRUE(server.deck().faults().refusedNameChars.empty());
    runConsoleLine(server, "fault remote-disabled on");
    runConsoleLine(server, "fault remote-disabled off");
    EXPECT_TRUE(server.deck().remoteEnabled());
    EXPECT_TRUE(runConsoleLine(server, "quit").quit);
}

}  // namespace
}  // namespace testing
}  // namespace deckemu
}  // namespace panelhost
