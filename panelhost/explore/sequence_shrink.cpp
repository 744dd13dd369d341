#include "panelhost/explore/sequence_shrink.h"

#include <stdexcept>

namespace panelhost::explore {

Shrunk shrink(SequenceRunner& runner, const Sequence& sequence, const std::string& promise, size_t mostRuns) {
    RunOptions options;
    options.stopAtNoOps = false;
    size_t runs = 0;
    auto breaks = [&](const Sequence& candidate) -> std::optional<soak::Breach> {
        ++runs;
        const SequenceOutcome outcome = runner.run(candidate, options);
        const bool same = outcome.kind == SequenceOutcome::Kind::breached &&
                          soak::invariantText(outcome.breach->invariant) == promise;
        if (!same) return std::nullopt;
        return outcome.breach;
    };
    std::optional<soak::Breach> breach = breaks(sequence);
    if (!breach) throw std::invalid_argument("the sequence does not break that promise");
    Shrunk shrunk{sequence, *breach};
    for (bool shorter = true; shorter && runs < mostRuns;) {
        shorter = false;
        for (size_t i = shrunk.sequence.size(); i-- > 0 && runs < mostRuns;) {
            Sequence candidate = shrunk.sequence;
            candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(i));
            if (const std::optional<soak::Breach> found = breaks(candidate)) {
                shrunk.sequence = std::move(candidate);
                shrunk.breach = *found;
                shorter = true;
            }
        }
    }
    return shrunk;
}

}  // namespace panelhost::explore
