// The comms watchdog on slot 4096: an internal infodriver echoes the word
// written last and is reported with status 6; a silent period clears the
// report; a driver in control stays silent or answers with anything else.
#include <string>
#include <vector>

#include "tests/automatic/deckcue_fixture.h"

using Commands = std::vector<std::string>;

namespace {

const char* const internalMessage = "Hdk Infodriver INTERNAL. Hyperdeck driver fail?";
const char* const clearedMessage =
    "HyperDeck Infodriver is external, HyperDeck driver controlling Infodriver. Status OK";

std::string write(const char* word) { return "IW 12 '" + std::string(word) + "' 4096 0"; }

}  // namespace

class WatchdogTest : public DeckcueTest {
protected:
    void watchdogAnswer(const std::string& value) { revertive(setup_.hyperdeckDevice, 4096, value); }
    // Status 6: the logged line goes to the error-message slot, and the
    // panel's "logger" line repeats it.
    Commands failureReport() const { return statusReport(6, loggedLine(internalMessage), loggedLine(internalMessage)); }
    // Status 0 "Infodriver issue cleared"; the panel shows the line logged
    // just before it.
    // The report, then the deck asked for its state: what the internal
    // infodriver showed meanwhile was not the deck's.
    Commands clearedReport() const {
        return join({statusReport(0, "Infodriver issue cleared", loggedLine(clearedMessage)), {"IP 12 1 17"}});
    }
};

TEST_F(WatchdogTest, EchoingInternalInfodriverIsReportedOnceAndClearedAfterASilentPeriod) {
    bringUp();

    tick(5);
    EXPECT_EQ(commands(), Commands{write("pong")}) << "the first word written is pong";

    clearCommands();
    watchdogAnswer("pong");
    EXPECT_EQ(commands(), failureReport());
    EXPECT_EQ(logMessages().back(), internalMessage);

    // Reported once: the following echoes only mark the period as answered.
    for (const char* word : {"ping", "pong"}) {
        SCOPED_TRACE(word);
        clearCommands();
        const std::size_t lines = logLines().size();
        tick(5);
        watchdogAnswer(word);
        EXPECT_EQ(commands(), Commands{write(word)});
        EXPECT_EQ(logLines().size(), lines);
    }

    // The last echo still answers the period that this tick ends.
    clearCommands();
    tick(5);
    EXPECT_EQ(commands(), Commands{write("ping")});

    // A whole period without an answer: the next tick clears, then writes.
    clearCommands();
    tick(5);
    EXPECT_EQ(commands(), join({clearedReport(), {write("pong")}}));
    EXPECT_EQ(logMessages().back(), clearedMessage);

    // Healthy again, so the next echo is a new failure.
    clearCommands();
    watchdogAnswer("pong");
    EXPECT_EQ(commands(), failureReport());
}

TEST_F(WatchdogTest, SilentDriverIsNeverReported) {
    bringUp();
    const std::size_t lines = logLines().size();
    for (const char* word : {"pong", "ping", "pong", "ping"}) {
        SCOPED_TRACE(word);
        clearCommands();
        tick(5);
        EXPECT_EQ(commands(), Commands{write(word)});
    }
    EXPECT_EQ(logLines().size(), lines);
}

TEST_F(WatchdogTest, AnAnswerIsAFailureOnlyWhenItEqualsTheWordWrittenLast) {
    struct Case {
        int ticks;
        const char* value;
        bool processing;
        bool failure;
        const char* reason;
    } cases[] = {
        {0, "ping", true, true, "before the first tick, 'ping' is expected (a value left from an earlier run)"},
        {0, "pong", true, false, "before the first tick, 'pong' is the other word"},
        {1, "pong", true, true, "the echo of the first write"},
        {1, "ping", true, false, "the other word"},
        {2, "ping", true, true, "the echo of the second write"},
        {1, "", true, false, "an empty text"},
        {1, "PONG", true, false, "the word compares with case"},
        {1, "pong ", true, false, "the word is not trimmed"},
        {1, "pong", false, true, "the watchdog runs with processing off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.processing) {
            bringUp();
        } else {
            bringUpWithoutProcessing();
        }
        for (int i = 0; i < c.ticks; ++i) tick(5);
        clearCommands();
        watchdogAnswer(c.value);
        EXPECT_EQ(commands(), c.failure ? failureReport() : Commands{});
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(WatchdogTest, DriverAnsweringWithTheOtherWordIsNeverReportedAndClearsNothing) {
    bringUp();
    const std::size_t lines = logLines().size();
    for (const auto& [written, answer] : {std::pair{"pong", "ping"}, {"ping", "pong"}, {"pong", "ping"}}) {
        SCOPED_TRACE(written);
        clearCommands();
        tick(5);
        watchdogAnswer(answer);
        EXPECT_EQ(commands(), Commands{write(written)});
    }
    EXPECT_EQ(logLines().size(), lines);

    // An earlier failure stands while such answers keep every period answered.
    watchdogAnswer("pong");  // the word written last
    clearCommands();
    watchdogAnswer("x");
    EXPECT_EQ(commands(), Commands{}) << "the failure is already reported";
    for (const auto& [written, answer] : {std::pair{"ping", "pong"}, {"pong", "ping"}}) {
        SCOPED_TRACE(written);
        clearCommands();
        tick(5);
        watchdogAnswer(answer);
        EXPECT_EQ(commands(), Commands{write(written)}) << "no clearing while answers come";
    }
    clearCommands();
    tick(5);
    EXPECT_EQ(commands(), Commands{write("ping")}) << "the last answer still counts for this tick";
    clearCommands();
    tick(5);
    EXPECT_EQ(commands(), join({clearedReport(), {write("pong")}})) << "the first silent period clears";
}
