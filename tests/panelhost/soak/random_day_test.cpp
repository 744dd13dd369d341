// The random day: the same for a seed and an automatic, every fault kind
// in it, faults of one kind undone before the next, and every step written
// as a scenario line that the scenario reader takes back as the same action.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/soak/random_day.h"
#include "panelhost/soak/random_stream.h"
#include "panelhost/soak/scenario_line.h"

namespace panelhost::soak {
namespace {

using scenario::Action;

constexpr int64_t hourMs = 3600 * 1000;

std::vector<DayStep> dayOf(uint64_t seed, uint64_t automatic, int64_t untilMs) {
    RandomDay day(seed, automatic);
    std::vector<DayStep> steps;
    for (DayStep step = day.next(); step.atMs < untilMs; step = day.next()) steps.push_back(step);
    return steps;
}

std::vector<std::string> linesOf(const std::vector<DayStep>& steps) {
    std::vector<std::string> lines;
    for (const DayStep& step : steps) lines.push_back(std::to_string(step.atMs) + " " + scenarioLine(step.action));
    return lines;
}

// The action a scenario line is read back as.
Action readBack(const std::string& line) {
    const scenario::Scenario read = scenario::parseScenario(line + "\n", "t.scenario", "");
    return std::get<Action>(read.runs.at(0).steps.at(0).what);
}

TEST(RandomStream, IsTheSameForASeedAndItsRangesHoldTheirEnds) {
    RandomStream a(42, 3);
    RandomStream b(42, 3);
    RandomStream other(42, 4);
    bool differs = false;
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int64_t x = a.between(-2, 2);
        EXPECT_EQ(x, b.between(-2, 2));
        differs = differs || x != other.between(-2, 2);
        seen.insert(x);
    }
    EXPECT_TRUE(differs) << "another stream draws otherwise";
    EXPECT_EQ(seen, (std::set<int64_t>{-2, -1, 0, 1, 2})) << "both ends and everything between";
    EXPECT_EQ(a.between(5, 5), 5);
    EXPECT_EQ(a.pick({0, 0, 1}), 2u) << "only the weighted one";
}

TEST(RandomDay, IsTheSameForASeedAndAnAutomaticAndDiffersOtherwise) {
    const std::vector<std::string> day = linesOf(dayOf(1, 0, 24 * hourMs));
    EXPECT_EQ(day, linesOf(dayOf(1, 0, 24 * hourMs)));
    EXPECT_NE(day, linesOf(dayOf(2, 0, 24 * hourMs))) << "another seed";
    EXPECT_NE(day, linesOf(dayOf(1, 1, 24 * hourMs))) << "another automatic";
    EXPECT_GT(day.size(), 50u) << "a day has plenty in it";
}

TEST(RandomDay, HasEveryFaultQuickFlicksAndLongDwells) {
    std::set<std::string> kinds;
    int flicks = 0;
    int64_t longestOnAirMs = 0;
    int64_t studioChangedMs = -1;
    std::string studio = "0";
    int64_t last = 0;
    for (uint64_t automatic = 0; automatic < 4; ++automatic) {
        last = 0;
        studio = "0";
        for (const DayStep& step : dayOf(9, automatic, 48 * hourMs)) {
            ASSERT_GE(step.atMs, last) << "steps come in time order";
            last = step.atMs;
            if (step.action.kind == Action::Kind::fault) kinds.insert(step.action.fault.name());
            if (step.action.kind != Action::Kind::studio) continue;
            ASSERT_TRUE(step.action.text.size() == 1 && step.action.text[0] >= '0' && step.action.text[0] <= '3')
                << step.action.text;
            if (studioChangedMs >= 0 && step.atMs - studioChangedMs <= 1000 && step.action.text != studio) ++flicks;
            if ((studio == "2" || studio == "3") && studioChangedMs >= 0) {
                longestOnAirMs = std::max(longestOnAirMs, step.atMs - studioChangedMs);
            }
            studio = step.action.text;
            studioChangedMs = step.atMs;
        }
    }
    for (const FaultSpec& spec : faultTable()) {
        EXPECT_EQ(kinds.count(spec.name), 1u) << "fault " << spec.name << " never came";
    }
    EXPECT_GT(flicks, 5) << "changes of a second or less";
    EXPECT_GT(longestOnAirMs, 20 * 60 * 1000) << "transmissions of tens of minutes";
}

TEST(RandomDay, UndoesEachFaultBeforeItsKindComesAgain) {
    // The family a step's fault belongs to, and whether it starts one
    // ("" for a step that neither starts nor ends one).
    struct Effect {
        std::string family;
        bool starts = false;
    };
    auto effect = [](const DayStep& step) -> Effect {
        const scenario::Fault& f = step.action.fault;
        const bool fault = step.kind == DayStep::Kind::fault;
        const std::string& name = f.name();
        if (name == "disconnect" || name == "connection") return {"link", fault};
        if (name == "reconnect") return {"link", false};
        if (name == "stuck-in-preview") return {"video", f.on(0)};
        if (name == "no-answer") return {"answers", f.on(0)};
        if (name == "transport") return {"control", true};
        if (name == "lose-control") return {fault ? "control" : "", fault};
        if (name == "regain-control") return {"control", false};
        if (name == "disk") return {"disk " + std::to_string(f.number(0)), f.text(1) != "mounted"};
        if (name == "remaining") return {"time " + std::to_string(f.number(0)), fault};
        if (name == "record-delay") return {"delay", fault};
        if (name == "operate") return {f.text(0) == "record" || !fault ? "operator" : "", fault};
        return {};
    };
    for (uint64_t automatic = 0; automatic < 3; ++automatic) {
        std::map<std::string, int64_t> startedMs;
        for (const DayStep& step : dayOf(3, automatic, 72 * hourMs)) {
            if (step.action.kind != Action::Kind::fault) continue;
            const Effect e = effect(step);
            if (e.family.empty()) continue;
            if (!e.starts) {
                startedMs.erase(e.family);
                continue;
            }
            EXPECT_EQ(startedMs.count(e.family), 0u)
                << e.family << " again at " << step.atMs << " ms, still on from " << startedMs[e.family] << " ms";
            startedMs[e.family] = step.atMs;
        }
    }
}

// The soak counts a fault undone once, by its number: each fault has its
// own, its undoing steps (one or more) come after it with the same, and a
// top-up, which undoes no fault, has none.
TEST(RandomDay, NumbersEachFaultAndTheStepsThatUndoIt) {
    std::map<uint64_t, int64_t> faultAtMs;
    size_t undoSteps = 0;
    size_t topUps = 0;
    std::set<uint64_t> undone;
    for (const DayStep& step : dayOf(5, 0, 72 * hourMs)) {
        switch (step.kind) {
            case DayStep::Kind::studio: EXPECT_EQ(step.fault, 0u); break;
            case DayStep::Kind::fault:
                EXPECT_NE(step.fault, 0u);
                EXPECT_TRUE(faultAtMs.emplace(step.fault, step.atMs).second) << "fault " << step.fault << " twice";
                break;
            case DayStep::Kind::undo:
                ++undoSteps;
                if (step.fault == 0) {
                    ++topUps;
                    break;
                }
                ASSERT_EQ(faultAtMs.count(step.fault), 1u) << "an undo at " << step.atMs << " ms before its fault";
                EXPECT_GE(step.atMs, faultAtMs[step.fault]);
                undone.insert(step.fault);
                break;
        }
    }
    EXPECT_GT(topUps, 0u) << "cards swapped now and then";
    EXPECT_GT(undoSteps - topUps, undone.size()) << "some faults take two steps to undo";
    EXPECT_LT(undone.size(), faultAtMs.size()) << "some faults are over at once, with nothing to undo";
}

TEST(ScenarioLine, IsReadBackAsTheSameAction) {
    // Every step of a day.
    for (const DayStep& step : dayOf(5, 2, 24 * hourMs)) {
        const std::string line = scenarioLine(step.action);
        EXPECT_EQ(scenarioLine(readBack(line)), line);
    }
    // Texts the language must quote.
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"fault connection \"\"", "an empty text"},
        {"fault connection \"error 42\"", "a blank in a text"},
        {"fault transport \"say \\\"jog\\\" #1\"", "quotes and a hash"},
        {"fault record-delay 5.604s", "a delay in milliseconds"},
        {"fault remaining 1 14400", "four hours in seconds"},
        {"say \"line one\\nline two\"", "a line end in a narration"},
        {"instance studio12_rot", "an instance message"},
        {"use studio12_rot", "the automatic the steps act on"},
    };
    for (const Case& c : cases) EXPECT_EQ(scenarioLine(readBack(c.line)), c.line) << c.why;
    Action say;
    say.kind = Action::Kind::say;
    say.text = "a \"quoted\" line\nand a # that is no comment";
    EXPECT_EQ(readBack(scenarioLine(say)).text, say.text);
}

}  // namespace
}  // namespace panelhost::soak
