#include "panelhost/explore/random_phase.h"

#include <chrono>

#include "panelhost/soak/random_stream.h"

namespace panelhost::explore {

Sequence randomSequence(uint64_t seed, uint64_t index, size_t length) {
    soak::RandomStream random(seed, index);
    Sequence sequence;
    sequence.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        sequence.push_back(static_cast<Letter>(random.between(0, static_cast<int64_t>(alphabetSize) - 1)));
    }
    return sequence;
}

PhaseTally runRandomShare(SequenceRunner& runner, uint64_t seed, const RandomShareLimits& limits, int worker,
                          int workers) {
    PhaseTally tally;
    RunOptions options;
    // Every letter is run: a long sequence is not tried in its shorter forms.
    options.stopAtNoOps = false;
    for (uint64_t index = static_cast<uint64_t>(worker); limits.upTo == 0 || index < limits.upTo;
         index += static_cast<uint64_t>(workers)) {
        if (limits.stopRequested && limits.stopRequested()) {
            tally.stopped = true;
            break;
        }
        if (limits.budgetSpent && limits.budgetSpent()) break;
        const Sequence sequence = randomSequence(seed, index, limits.length);
        ++tally.sequences;
        const auto began = std::chrono::steady_clock::now();
        const SequenceOutcome outcome = runner.run(sequence, options);
        tally.runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        tally.moments += outcome.moments;
        ++tally.run;
        if (outcome.kind == SequenceOutcome::Kind::breached) {
            Finding finding;
            finding.length = limits.length;
            finding.index = index;
            finding.promise = soak::invariantText(outcome.breach->invariant);
            finding.message = outcome.breach->message;
            finding.atMs = outcome.breach->atMs;
            tally.found(finding);
        } else if (outcome.kind == SequenceOutcome::Kind::failed) {
            ++tally.failed;
            if (!tally.firstFailure) tally.firstFailure = sequenceText(sequence) + ": " + outcome.problem;
        }
    }
    return tally;
}

}  // namespace panelhost::explore
