#include "panelhost/explore/explore_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include "panelhost/explore/exhaustive_phase.h"
#include "panelhost/explore/explore_facility.h"
#include "panelhost/explore/random_phase.h"
#include "panelhost/explore/sequence_run.h"
#include "panelhost/explore/sequence_shrink.h"
#include "panelhost/explore/sequence_space.h"
#include "panelhost/explore/worker_pool.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/session/scenario_runner.h"
#include "panelhost/session/scratch_facility.h"
#include "panelhost/soak/replay_writer.h"

namespace panelhost::explore {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string newReplayFolder() {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return ((error ? fs::path(".") : temp) / (std::string("panelhost-explore-") + suffix)).string();
}

// The exploration, over the objects it needs for its length.
class Exploration {
public:
    Exploration(const ExploreSettings& settings, ExploreResult& result)
        : settings_(settings), result_(result), waits_(settings.longest) {}

    void run();

private:
    bool setUp();
    bool exhaustive();
    bool random();
    // A worker's own runner over a copy of the scratch facility: workers
    // run at once and must not share a log.
    template <typename Work>
    std::string inWorker(Work work);
    bool collect(const std::vector<WorkerResult>& results, std::vector<std::string>& bytes);
    void writeReplays();
    Replay replayOf(const std::string& phase, const Finding& finding, const std::string& folder);
    bool stopped() const { return settings_.stopRequested && settings_.stopRequested(); }
    // In a worker: its own stop request, or one its caller passed on.
    std::function<bool()> workerStop() const {
        return [this] { return stopPassedOn() || stopped(); };
    }
    void progress(const std::string& line) const {
        if (settings_.progress) settings_.progress(line);
    }

    const ExploreSettings& settings_;
    ExploreResult& result_;
    const WaitRuns waits_;
    std::unique_ptr<session::ScratchFacility> scratch_;
    std::unique_ptr<SequenceRunner> runner_;
};

void Exploration::run() {
    result_.workers = workersRunAtOnce() ? settings_.workers : 1;
    if (!setUp()) return;
    if (exhaustive() && (settings_.randomSeconds > 0 || settings_.randomUpTo > 0)) random();
    if (result_.outcome == ExploreResult::Outcome::held) {
        const bool broke = result_.exhaustive.breachingCount() + result_.exhaustive.inherited +
                               result_.random.breachingCount() >
                           0;
        const PhaseTally* failing = result_.exhaustive.failed > 0 ? &result_.exhaustive
                                    : result_.random.failed > 0   ? &result_.random
                                                                  : nullptr;
        if (failing != nullptr) {
            result_.outcome = ExploreResult::Outcome::failed;
            result_.problem = "a step could not be carried out: " + failing->firstFailure.value_or("");
        } else if (broke) {
            result_.outcome = ExploreResult::Outcome::breached;
        }
    }
    if (result_.exhaustive.breachingCount() + result_.random.breachingCount() > 0) writeReplays();
}

bool Exploration::setUp() {
    try {
        scratch_ = std::make_unique<session::ScratchFacility>(settings_.facilityDir);
        if (settings_.keep) scratch_->keep();
        result_.scratchDir = scratch_->dir();
        // The explorer's own composite, in the copy's instances document.
        scratch_->writeFile("config/instances.xml", exploreInstancesDocument());
        RunSetup setup{settings_.pluginPath, scratch_->dir(), settings_.bounds, settings_.seed};
        runner_ = std::make_unique<SequenceRunner>(setup);
    } catch (const std::exception& error) {  // FacilitySetupError, HostError
        result_.outcome = ExploreResult::Outcome::notRunnable;
        result_.problem = error.what();
        return false;
    }
    // The facility as the scenario runner takes it, and the plug-in loaded
    // into it: what cannot be used shows here, before any worker starts.
    RunOptions options;
    options.onSession = true;
    const SequenceOutcome first = runner_->run({}, options);
    if (first.kind == SequenceOutcome::Kind::failed) {
        result_.outcome = ExploreResult::Outcome::notRunnable;
        result_.problem = first.problem;
        return false;
    }
    return true;
}

template <typename Work>
std::string Exploration::inWorker(Work work) {
    session::ScratchFacility own(scratch_->dir());
    if (settings_.keep) own.keep();
    RunSetup setup{settings_.pluginPath, own.dir(), settings_.bounds, settings_.seed};
    SequenceRunner runner(setup);
    return work(runner);
}

bool Exploration::collect(const std::vector<WorkerResult>& results, std::vector<std::string>& bytes) {
    for (const WorkerResult& one : results) {
        if (!one.done) {
            // A worker stopped by a second signal ends without its result.
            result_.outcome = stopped() ? ExploreResult::Outcome::stopped : ExploreResult::Outcome::failed;
            result_.problem = one.problem;
            return false;
        }
        bytes.push_back(one.bytes);
    }
    return true;
}

bool Exploration::exhaustive() {
    const auto began = Clock::now();
    const int workers = settings_.workers;
    std::vector<uint8_t> previous;
    for (size_t length = 0; length <= settings_.longest; ++length) {
        const auto levelBegan = Clock::now();
        const std::vector<uint8_t>& marks = previous;
        // Everything buffered for the output is written before the workers
        // start, so that none of them writes it again.
        std::fflush(nullptr);
        const std::vector<WorkerResult> results = runWorkers(workers, [&](int worker) {
            return inWorker([&](SequenceRunner& runner) {
                return encode(runLevelShare(runner, waits_, length, marks, worker, workers, workerStop()));
            });
        }, settings_.stopRequested);
        std::vector<std::string> bytes;
        if (!collect(results, bytes)) break;
        std::vector<LevelShare> shares;
        PhaseTally level;
        try {
            for (const std::string& one : bytes) {
                shares.push_back(decodeShare(one));
                level.merge(shares.back().tally);
            }
            previous = mergeMarks(length, shares);
        } catch (const std::exception& error) {
            result_.outcome = ExploreResult::Outcome::failed;
            result_.problem = error.what();
            break;
        }
        result_.exhaustive.merge(level);
        std::ostringstream line;
        line << length << (length == 1 ? " letter: " : " letters: ") << level.sequences << " sequences, " << level.run
             << " run, " << level.pruned << " the same as others, " << level.inherited << " extending a breach, "
             << level.breachingCount() << " breaking a promise, in " << scenario::formatDuration(static_cast<int64_t>(
                                                                            secondsSince(levelBegan) * 1000));
        progress(line.str());
        if (level.stopped || stopped()) {
            result_.outcome = ExploreResult::Outcome::stopped;
            break;
        }
    }
    result_.exhaustiveWallSeconds = secondsSince(began);
    return result_.outcome == ExploreResult::Outcome::held;
}

bool Exploration::random() {
    result_.randomRan = true;
    const auto began = Clock::now();
    const int workers = settings_.workers;
    RandomShareLimits limits;
    limits.length = settings_.randomLength;
    limits.upTo = settings_.randomUpTo;
    limits.stopRequested = workerStop();
    const double budget = settings_.randomSeconds;
    if (budget > 0) limits.budgetSpent = [began, budget] { return secondsSince(began) >= budget; };
    std::fflush(nullptr);
    const std::vector<WorkerResult> results = runWorkers(workers, [&](int worker) {
        return inWorker([&](SequenceRunner& runner) {
            return encode(runRandomShare(runner, settings_.seed, limits, worker, workers));
        });
    }, settings_.stopRequested);
    std::vector<std::string> bytes;
    if (collect(results, bytes)) {
        try {
            for (const std::string& one : bytes) result_.random.merge(decodeTally(one));
        } catch (const std::exception& error) {
            result_.outcome = ExploreResult::Outcome::failed;
            result_.problem = error.what();
        }
    }
    result_.randomWallSeconds = secondsSince(began);
    if (result_.random.stopped || stopped()) {
        if (result_.outcome == ExploreResult::Outcome::held) result_.outcome = ExploreResult::Outcome::stopped;
    }
    progress("random, " + std::to_string(settings_.randomLength) + " letters: " +
             std::to_string(result_.random.sequences) + " sequences, " +
             std::to_string(result_.random.breachingCount()) + " breaking a promise");
    return result_.outcome == ExploreResult::Outcome::held;
}

void Exploration::writeReplays() {
    const std::string folder = settings_.replayDir.empty() ? newReplayFolder() : settings_.replayDir;
    for (const auto& [phase, tally] : {std::pair<const char*, const PhaseTally*>{"exhaustive", &result_.exhaustive},
                                       std::pair<const char*, const PhaseTally*>{"random", &result_.random}}) {
        std::vector<Finding> findings;
        for (const auto& [promise, finding] : tally->first) findings.push_back(finding);
        std::sort(findings.begin(), findings.end(), comesBefore);
        for (const Finding& finding : findings) result_.replays.push_back(replayOf(phase, finding, folder));
    }
}

Replay Exploration::replayOf(const std::string& phase, const Finding& finding, const std::string& folder) {
    Replay replay;
    replay.phase = phase;
    replay.finding = finding;
    const bool isRandom = phase == "random";
    Sequence sequence = isRandom ? randomSequence(settings_.seed, finding.index, finding.length)
                                 : sequenceAt(finding.length, finding.index);
    replay.message = finding.message;
    // The exhaustive phase's first is one of the shortest already; a random
    // one is mostly letters that have nothing to do with its breach.
    if (isRandom) {
        try {
            const Shrunk shrunk = shrink(*runner_, sequence, finding.promise);
            sequence = shrunk.sequence;
            replay.message = shrunk.breach.message;
        } catch (const std::invalid_argument&) {
            // Its run did not break the promise again: said below.
        }
    }
    replay.sequence = sequenceText(sequence);
    replay.letters = sequence.size();
    soak::ReplayHeader header;
    const std::string index = std::to_string(finding.index);
    header.name = isRandom ? "explore-random-seed" + std::to_string(settings_.seed) + "-" + index
                           : "explore-" + std::to_string(finding.length) + "-letters-" + index;
    header.command = settings_.command + ", " + phase + " sequence " + std::to_string(finding.index) + " of " +
                     std::to_string(finding.length) + (finding.length == 1 ? " letter" : " letters") +
                     (isRandom ? ", shrunk to " + std::to_string(sequence.size()) : std::string()) + " (" +
                     replay.sequence + ")";
    header.facility = settings_.facilityGiven ? fs::absolute(settings_.facilityDir).string() : "";
    try {
        soak::ReplayWriter writer((fs::path(scratch_->dir()).parent_path() / "replay.scenario").string(), header);
        std::vector<soak::ReplayWriter::Closing> closing;
        RunOptions options;
        options.stopAtNoOps = false;
        options.onSession = true;
        options.replay = &writer;
        options.closing = &closing;
        const SequenceOutcome outcome = runner_->run(sequence, options);
        if (outcome.kind != SequenceOutcome::Kind::breached || outcome.breach->message != replay.message) {
            replay.problem = "run again for its replay, the sequence " +
                             (outcome.breach ? "broke otherwise: " + outcome.breach->message
                                             : std::string("broke no promise")) +
                             " (the explorer's runs and the scenario runner's session went apart)";
            return replay;
        }
        replay.path = writer.finish(outcome.endMs, closing, folder, exploreInstancesDocument());
    } catch (const std::exception& error) {
        replay.problem = error.what();
        return replay;
    }
    // Run as panelhost scenario runs it: it must come where the sequence was.
    session::RunnerOptions options;
    options.pluginPath = settings_.pluginPath;
    options.defaultFacility = settings_.facilityDir;
    options.quiet = true;
    std::ostringstream out;
    std::ostringstream err;
    try {
        session::ScenarioRunner runner(options, out, err);
        const session::ScenarioResult replayed = runner.run(scenario::readScenarioFile(replay.path));
        if (replayed.status != session::allHeld) {
            replay.problem = "the scenario runner does not come where the sequence was: " + err.str();
        }
    } catch (const std::exception& error) {
        replay.problem = "the scenario runner cannot run it: " + std::string(error.what());
    }
    return replay;
}

}  // namespace

ExploreResult runExploration(const ExploreSettings& settings) {
    ExploreResult result;
    Exploration exploration(settings, result);
    exploration.run();
    return result;
}

}  // namespace panelhost::explore
