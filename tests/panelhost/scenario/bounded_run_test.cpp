// A run's lists in bounded memory: the window of a RunList and its counts;
// a day of transmit cycles whose lists stay within their bounds while the
// expectations over recent items hold; expectations that would have to
// look past the window, which say so instead of guessing; and the log read
// in bounded pieces: a line too long kept cut, a FIFO never waited on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/run_list.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/run_session.h"
#include "tests/panelhost/session/scenario_run.h"
#include "tests/testkit/scratch.h"

namespace panelhost::scenario {

using namespace session;
namespace {

const RunList::Owns everyScript = [](ScriptId) { return true; };

TEST(RunList, KeepsTheNewestItemsWithinItsLimitsAndCountsEveryItemPerScript) {
    RunList list(RunList::Limits{3, 10});
    list.add(1, "aaaa");
    list.add(2, "bb");
    list.mark();
    list.add(1, "cccc");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.firstKept(), 0u);
    list.add(1, "dddd");  // 14 bytes: over the byte limit, the oldest goes
    EXPECT_EQ(list.size(), 4u) << "every item counts";
    EXPECT_EQ(list.firstKept(), 1u);
    EXPECT_EQ(list.kept(), 3u);
    EXPECT_EQ(list.keptBytes(), 10u);
    EXPECT_EQ(list[3].text, "dddd") << "numbers stay those of the run";
    EXPECT_EQ(list[1].by, 2);
    EXPECT_THROW(list.at(0), std::out_of_range);
    list.add(3, "e");
    list.add(3, "f");
    EXPECT_EQ(list.kept(), 3u) << "the item limit";
    EXPECT_EQ(list.firstKept(), 3u);

    EXPECT_EQ(list.markIndex(), 2u);
    EXPECT_EQ(list.countSinceMark(everyScript), 4u);
    EXPECT_EQ(list.countSinceMark([](ScriptId id) { return id == 1; }), 2u);
    EXPECT_EQ(list.countInRun([](ScriptId id) { return id == 1; }), 3u);
    EXPECT_EQ(list.countInRun([](ScriptId id) { return id == 2; }), 1u) << "counted though no longer kept";
    EXPECT_EQ(list.firstInRun(everyScript), "aaaa") << "the first of the run, long gone from the window";
    EXPECT_EQ(list.firstInRun([](ScriptId id) { return id != 1; }), "bb");
    EXPECT_EQ(list.firstInRun([](ScriptId id) { return id == 9; }), "");

    list.add(4, std::string(100, 'x'));
    EXPECT_EQ(list.kept(), 1u) << "the newest stays whatever its size";
    EXPECT_EQ(list.back().text.size(), 100u);
}

// A session on the example facility with its automatic started up.
class BoundedSession {
public:
    explicit BoundedSession(RunList::Limits limits)
        : session_(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, facility(), {}}, limits) {
        session_.loadEveryAutomatic();
        session_.runUntil(5000);
        step("studio 1");
    }
    void step(const std::string& line) {
        std::ostringstream ignored;
        session_.perform(std::get<Action>(parseCommand(line).what), ignored);
    }
    Outcome check(const std::string& line) {
        return checkExpectation(std::get<Expectation>(parseCommand(line).what), session_);
    }
    // One transmit cycle from `startMs`, on a fresh disk: on air for two
    // minutes, then back to rehearsal. The clip is named after the start.
    void transmitCycle(int64_t startMs) {
        session_.runUntil(startMs);
        step("fault remaining 1 4h");
        step("studio 2");
        session_.runUntil(startMs + 120000);
        step("studio 1");
        session_.runUntil(startMs + 125000);
    }
    RunSession& session() { return session_; }

private:
    std::string facility() const {
        const std::string dir = folder_ / "studio";
        copyFacilityFolder(exampleFacilityDir(), dir);
        return dir;
    }
    scratch::Folder folder_;  // before session_, which works in it
    VirtualClock clock_;
    RunSession session_;
};

std::string clipAt(int64_t ms) {
    // 2024-03-05 09:00:00 at 0 ms.
    const int64_t seconds = ms / 1000;
    const int64_t day = 5 + (9 * 3600 + seconds) / 86400;
    const int64_t inDay = (9 * 3600 + seconds) % 86400;
    char text[64];
    std::snprintf(text, sizeof text, "ZiD_Rot_2024-03-%02dT%02d-%02d-%02d", static_cast<int>(day),
                  static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return text;
}

TEST(BoundedRun, ADayOfTransmitCyclesKeepsEveryListWithinItsBoundAndRecentExpectationsHold) {
    const RunList::Limits limits;  // the lists' own, as every mode runs them
    BoundedSession run(limits);
    RunSession& session = run.session();
    const auto withinBounds = [&](const RunList& list, const char* which) {
        EXPECT_LE(list.kept(), limits.items) << which;
        EXPECT_TRUE(list.keptBytes() <= limits.bytes || list.kept() == 1) << which << ": " << list.keptBytes();
    };
    const int64_t cycle = 5 * 60 * 1000;
    const int64_t day = 24 * 60 * 60 * 1000;
    int64_t lastStart = 0;
    for (int64_t start = cycle; start + cycle <= day; start += cycle) {
        if (start + 2 * cycle > day) run.step("mark");  // before the last cycle
        run.transmitCycle(start);
        lastStart = start;
        withinBounds(session.record().sent(), "commands sent");
        withinBounds(session.record().states(), "states");
        withinBounds(session.record().hostErrors(), "host errors");
        withinBounds(session.allLogLines(), "log lines");
    }
    ASSERT_GT(session.record().sent().size(), limits.items) << "the run passed the window";
    EXPECT_GT(session.record().sent().firstKept(), 0u);

    const std::string clip = clipAt(lastStart);
    const struct {
        std::string expectation;
        const char* reason;
    } recent[] = {
        {"expect sent is IW 101 '" + clip + "' 5 0", "the last cycle's record command, since the mark"},
        {"expect sent count 1 starts IW 101 'ZiD_Rot_", "one record command since the mark"},
        {"expect log contains Recording stopped", "a log line since the mark"},
        {"expect no host errors", "counted over the whole day, past the window too"},
        {"expect not log contains WARNING", "nothing since the mark, and the mark is within the window"},
    };
    for (const auto& row : recent) {
        const Outcome outcome = run.check(row.expectation);
        EXPECT_TRUE(outcome.met) << row.expectation << " (" << row.reason << "): found " << outcome.found;
    }
}

// The same run in a session of tiny windows and one of the lists' own: an
// expectation the tiny one can tell gives the same answer; one it cannot
// fails saying that it would have to look past its window. (One session at
// a time: the plug-in's local clock is the process's.)
struct TwoCycles {
    std::vector<Outcome> outcomes;
    size_t sentSinceMark = 0;
    Outcome countSinceMark;  // of "expect sent count N", N the items numbered since the mark
};

TwoCycles twoCycles(RunList::Limits limits, const std::vector<std::string>& expectations) {
    BoundedSession run(limits);
    run.step("mark");
    run.transmitCycle(10000);
    run.transmitCycle(200000);
    TwoCycles result;
    for (const std::string& expectation : expectations) result.outcomes.push_back(run.check(expectation));
    const RunList& sent = run.session().record().sent();
    result.sentSinceMark = sent.size() - sent.markIndex();
    result.countSinceMark = run.check("expect sent count " + std::to_string(result.sentSinceMark));
    return result;
}

TEST(BoundedRun, AnExpectationThatWouldLookPastTheWindowSaysSo) {
    const struct {
        std::string expectation;
        bool told;  // the narrow session can tell, and agrees
        const char* reason;
    } cases[] = {
        {"expect sent is IW 101 '" + clipAt(10000) + "' 5 0", false, "the first cycle's command has left the window"},
        {"expect sent is IW 101 'stop' 3 1", true, "a match among the kept items settles it"},
        {"expect not sent is IW 101 'never' 3 1", false, "none kept matches, but the rest cannot be seen"},
        {"expect not sent starts IW 101 'stop", true, "a kept match settles a negation too"},
        {"expect last sent is TP 'text=stopped' '1' 'HD_Transport'", true, "the newest item is always kept"},
        {"expect last log ends Recording stopped", true, "and so is the newest log line"},
        {"expect not sent", true, "so is an empty list"},
        {"expect sent count 2 starts IW 101 'ZiD_Rot_", false, "the matches that left cannot be counted"},
        {"expect no host errors", true, "counted over the run"},
    };
    std::vector<std::string> expectations;
    for (const auto& row : cases) expectations.push_back(row.expectation);
    const TwoCycles wide = twoCycles(RunList::Limits{}, expectations);
    const TwoCycles narrow = twoCycles(RunList::Limits{16, 4096}, expectations);
    ASSERT_GT(narrow.sentSinceMark, 16u) << "the narrow window was passed";
    ASSERT_EQ(narrow.sentSinceMark, wide.sentSinceMark);
    EXPECT_TRUE(wide.countSinceMark.met) << wide.countSinceMark.found;
    EXPECT_TRUE(narrow.countSinceMark.met) << "a count without comparison is counted, kept or not: "
                                           << narrow.countSinceMark.found;
    for (size_t i = 0; i < expectations.size(); ++i) {
        const auto& row = cases[i];
        const Outcome& all = wide.outcomes[i];
        const Outcome& bounded = narrow.outcomes[i];
        if (row.told) {
            EXPECT_EQ(bounded.met, all.met) << row.expectation << " (" << row.reason << "): " << bounded.found;
            EXPECT_FALSE(holds(bounded.found, "cannot be told")) << row.expectation << ": " << bounded.found;
        } else {
            EXPECT_TRUE(all.met) << row.expectation << ": " << all.found;
            EXPECT_FALSE(bounded.met) << row.expectation << " (" << row.reason << ")";
            EXPECT_TRUE(holds(bounded.found, "no longer kept (a run keeps its last 16), so it cannot be told"))
                << row.expectation << ": " << bounded.found;
        }
    }
}

// The log as the session reads it, without an automatic: only what the
// test appends.
class LogOnly : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        dir_ = folder_ / "studio";
        copyFacilityFolder(exampleFacilityDir(), dir_);
        ASSERT_TRUE(folder_.makeFolder("studio/logs/Deckcue"));
    }
    std::string log() const { return dir_ + "/logs/Deckcue/Deckcue.log"; }
    void append(const std::string& text) const {
        std::FILE* file = std::fopen(log().c_str(), "ab");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        std::fclose(file);
    }

    scratch::Folder folder_;
    std::string dir_;
    VirtualClock clock_;
};

TEST_F(LogOnly, ALineLongerThanTheLongestIsKeptCutWithItsLengthAndALineGoesOnAcrossReads) {
    RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    const size_t longest = RunSession::kLongestLogLine;
    append("short\r\n" + std::string(longest + 10, 'x') + "\n" + "a line half");
    std::vector<std::string> lines = session.logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "short");
    EXPECT_EQ(lines[1], std::string(longest, 'x') + "... (" + std::to_string(longest + 10) + " characters)");
    append(" written\r\n");
    lines = session.logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "a line half written");
}

TEST_F(LogOnly, AFifoInTheLogsPlaceIsSaidAndNeverWaitedOn) {
    ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);
    RunSession session(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, dir_, {}});
    EXPECT_EQ(session.logProblem(), "cannot open " + log() + " for writing: it is not a regular file");
    EXPECT_TRUE(session.logLines().empty());
}

}  // namespace
}  // namespace panelhost::scenario
