// One sequence on the built plug-in: the letters that change nothing where
// they come, found there; a pruned sequence run step for step as the one it
// stands for; the bare host and the scenario runner's session going the
// same way; and a run stopping at its first breach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelhost/explore/sequence_run.h"
#include "panelhost/explore/sequence_shrink.h"
#include "tests/panelhost/explore/explore_fixture.h"

namespace panelhost::explore {
namespace {

using L = Letter;

// Everything the host tells its observers, each at its facility time.
class Trace final : public HostObserver {
public:
    void attach(Host& host) {
        clock_ = &host.clock();
        host.addObserver(*this);
    }
    const std::vector<std::string>& lines() const { return lines_; }

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override {
        add(id, "command " + std::to_string(mode) + " " + text);
    }
    void onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) override {
        add(id, "revertive " + std::to_string(device) + ":" + std::to_string(slot) + " " + value);
    }
    void onTimerTick(ScriptId id, int32_t timer) override { add(id, "tick " + std::to_string(timer)); }
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override {
        add(kNoScript, "slot " + std::to_string(device) + ":" + std::to_string(slot) + " " + value);
    }
    void onPanelChanged(ScriptId id, const std::string& panel, const std::string& control, const std::string& property,
                        const std::string& value) override {
        add(id, "panel " + panel + " " + control + " " + property + " " + value);
    }
    void onScriptEvent(ScriptId id, const std::string& what) override { add(id, what); }
    void onHostError(ScriptId id, const std::string& message) override { add(id, "host error " + message); }

private:
    void add(ScriptId id, const std::string& what) {
        lines_.push_back(std::to_string(clock_->nowMs()) + " #" + std::to_string(id) + " " + what);
    }
    const Clock* clock_ = nullptr;
    std::vector<std::string> lines_;
};

struct Traced {
    SequenceOutcome outcome;
    std::vector<std::string> lines;
};

Traced traced(SequenceRunner& runner, const Sequence& sequence, bool onSession = false) {
    Trace trace;
    RunOptions options;
    options.stopAtNoOps = false;
    options.onSession = onSession;
    options.onHost = [&trace](Host& host) { trace.attach(host); };
    Traced result;
    result.outcome = runner.run(sequence, options);
    result.lines = trace.lines();
    return result;
}

std::string verdict(const SequenceOutcome& outcome) {
    switch (outcome.kind) {
        case SequenceOutcome::Kind::held: return "held";
        case SequenceOutcome::Kind::breached: return "breached: " + outcome.breach->message;
        case SequenceOutcome::Kind::noOp: return "no-op at " + std::to_string(outcome.noOpAt);
        case SequenceOutcome::Kind::failed: return "failed: " + outcome.problem;
    }
    return "?";
}

TEST(SequenceRun, FindsALetterThatChangesNothingWhereItComes) {
    ExploreFacility facility;
    const auto runner = facility.runner();
    const struct {
        Sequence sequence;
        std::string verdict;
        const char* why;
    } cases[] = {
        {{L::linkBack}, "no-op at 0", "the link is up at the start"},
        {{L::watchdogClear}, "no-op at 0", "the driver is in control at the start"},
        {{L::linkLost, L::linkLost}, "no-op at 1", "disconnected already"},
        {{L::linkLost, L::linkBack, L::linkBack}, "no-op at 2", "reconnecting already"},
        {{L::linkLost, L::linkBack, L::wait2100ms, L::linkBack}, "no-op at 3", "connected again a second later"},
        {{L::linkLost, L::wait11s, L::linkBack}, "held", "back from disconnected"},
        {{L::watchdogFail, L::watchdogFail}, "no-op at 1", "control lost already"},
        {{L::watchdogFail, L::watchdogClear, L::studio2, L::watchdogClear}, "no-op at 3", "control regained already"},
        {{L::studio0, L::studio0}, "held", "the studio source publishes its status again, and the automatic is told"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verdict(runner->run(c.sequence)), c.verdict) << sequenceText(c.sequence) << ": " << c.why;
    }
}

TEST(SequenceRun, RunsAPrunedSequenceStepForStepAsTheOneItStandsFor) {
    ExploreFacility facility;
    const auto runner = facility.runner();
    const struct {
        Sequence pruned;
        Sequence standsFor;
        const char* why;
    } cases[] = {
        {{L::studio2, L::linkLost, L::linkLost, L::wait2100ms, L::linkBack, L::wait11s},
         {L::studio2, L::linkLost, L::wait2100ms, L::linkBack, L::wait11s}, "a link lost while disconnected"},
        {{L::watchdogFail, L::studio2, L::wait300ms, L::watchdogFail, L::watchdogClear},
         {L::watchdogFail, L::studio2, L::wait300ms, L::watchdogClear}, "control lost while lost"},
        {{L::studio2, L::wait3200ms, L::wait300ms, L::studio1, L::wait11s},
         {L::studio2, L::wait300ms, L::wait3200ms, L::studio1, L::wait11s}, "waits in the other order"},
        {{L::studio3, L::wait2100ms, L::wait50ms}, {L::studio3, L::wait50ms, L::wait2100ms},
         "waits in the other order before the settle"},
    };
    for (const auto& c : cases) {
        const Traced pruned = traced(*runner, c.pruned);
        const Traced standsFor = traced(*runner, c.standsFor);
        EXPECT_GT(standsFor.lines.size(), 20u);
        EXPECT_EQ(pruned.lines, standsFor.lines) << sequenceText(c.pruned) << ": " << c.why;
        EXPECT_EQ(verdict(pruned.outcome), verdict(standsFor.outcome)) << sequenceText(c.pruned);
        EXPECT_EQ(pruned.outcome.endMs, standsFor.outcome.endMs);
    }
}

TEST(SequenceRun, GoesTheSameOnABareHostAsOnTheScenarioSession) {
    ExploreFacility facility;
    const auto runner = facility.runner();
    const Sequence sequences[] = {
        {},
        {L::studio2, L::wait11s, L::studio1},
        {L::linkLost, L::studio2, L::wait2100ms, L::linkBack, L::wait3200ms},
        {L::studio2, L::deckStopped, L::watchdogFail, L::newInstance, L::studio3},
        {L::studio3, L::wait300ms, L::deckPreview, L::deckRecord, L::newInstance, L::newInstance, L::studio0},
        {L::deckPlay, L::studio2, L::wait2100ms, L::deckRecord, L::studio1, L::watchdogFail, L::wait11s,
         L::watchdogClear},
    };
    for (const Sequence& sequence : sequences) {
        const Traced bare = traced(*runner, sequence);
        const Traced session = traced(*runner, sequence, true);
        EXPECT_EQ(bare.lines, session.lines) << sequenceText(sequence);
        EXPECT_EQ(verdict(bare.outcome), verdict(session.outcome)) << sequenceText(sequence);
        EXPECT_EQ(bare.outcome.endMs, session.outcome.endMs);
    }
}

TEST(SequenceRun, StopsAtItsFirstBreach) {
    ExploreFacility facility;
    soak::InvariantBounds tight;
    // Shorter than the simulated recorder's 200 ms from a record command to
    // "record": the transmission from 2 s is not recorded by 2.1 s.
    tight.graceMs = 100;
    const auto runner = facility.runner(tight);
    const SequenceOutcome outcome = runner->run({L::studio2, L::wait11s, L::studio1});
    ASSERT_EQ(outcome.kind, SequenceOutcome::Kind::breached) << verdict(outcome);
    EXPECT_EQ(outcome.breach->atMs, 2101);
    EXPECT_EQ(outcome.endMs, 2101) << "nothing runs after the breach";
    EXPECT_EQ(verdict(runner->run({})), "held") << "the empty sequence asks for nothing";
}

TEST(SequenceShrink, KeepsTheLettersThatBreakThePromise) {
    ExploreFacility facility;
    soak::InvariantBounds tight;
    tight.graceMs = 100;  // any transmission breaks P2: the recorder takes 200 ms to start
    const auto runner = facility.runner(tight);
    const Sequence sequence{L::wait11s, L::linkLost, L::deckPlay, L::wait2100ms, L::linkBack, L::wait3200ms,
                            L::studio3, L::deckPreview, L::wait300ms, L::studio0};
    const SequenceOutcome whole = runner->run(sequence);
    ASSERT_EQ(whole.kind, SequenceOutcome::Kind::breached) << verdict(whole);
    const std::string promise = soak::invariantText(whole.breach->invariant);

    const Shrunk shrunk = shrink(*runner, sequence, promise);
    EXPECT_EQ(shrunk.sequence, Sequence{L::studio3}) << sequenceText(shrunk.sequence);
    EXPECT_EQ(soak::invariantText(shrunk.breach.invariant), promise);
    EXPECT_EQ(verdict(runner->run(shrunk.sequence)), "breached: " + shrunk.breach.message);
    EXPECT_THROW(shrink(*runner, {L::studio1}, promise), std::invalid_argument) << "nothing to shrink";
}

}  // namespace
}  // namespace panelhost::explore
