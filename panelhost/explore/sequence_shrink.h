// A breaking sequence made shorter, for a replay one can read: letters
// taken out one at a time, from the last to the first, wherever the rest
// still breaks the same promise, and again over what is left until no
// single letter can go (or the runs allowed are spent). Every letter is run
// as it comes (no-op letters too), as the random phase runs them.
//
// Threads: the caller's.
#ifndef PANELHOST_EXPLORE_SEQUENCE_SHRINK_H
#define PANELHOST_EXPLORE_SEQUENCE_SHRINK_H

#include <cstddef>
#include <string>

#include "panelhost/explore/sequence_run.h"

namespace panelhost::explore {

struct Shrunk {
    Sequence sequence;
    soak::Breach breach;  // of the shrunk sequence
};

// `sequence` must break the promise (invariantText) `promise`;
// std::invalid_argument otherwise.
Shrunk shrink(SequenceRunner& runner, const Sequence& sequence, const std::string& promise, size_t mostRuns = 4000);

}  // namespace panelhost::explore

#endif
