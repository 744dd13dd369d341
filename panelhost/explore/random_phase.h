// The random phase: sequences of a fixed length (50 letters by default),
// each drawn letter by letter, every letter as likely, from a stream of
// its own named by the seed and its index (random_stream.h), so that
// sequence N of a seed is the same on every machine, whatever ran before
// it and however many workers share the work. Run for a budget of wall
// time: which sequences are reached depends on the machine, what each does
// does not.
//
// Worker w of W runs sequences w, w + W, w + 2W, ... while its budget lasts.
//
// Threads: the caller's.
#ifndef PANELHOST_EXPLORE_RANDOM_PHASE_H
#define PANELHOST_EXPLORE_RANDOM_PHASE_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "panelhost/explore/phase_tally.h"
#include "panelhost/explore/sequence_run.h"

namespace panelhost::explore {

Sequence randomSequence(uint64_t seed, uint64_t index, size_t length);

struct RandomShareLimits {
    size_t length = 50;
    // Asked before each sequence: true when the budget is spent.
    std::function<bool()> budgetSpent;
    // Sequences of the stream from 0 up to this index, at most (0: no limit).
    uint64_t upTo = 0;
    // Asked before each sequence: true ends the share early (a stop).
    std::function<bool()> stopRequested;
};

PhaseTally runRandomShare(SequenceRunner& runner, uint64_t seed, const RandomShareLimits& limits, int worker,
                          int workers);

}  // namespace panelhost::explore

#endif
