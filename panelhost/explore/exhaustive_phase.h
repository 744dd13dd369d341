// The exhaustive phase, one length at a time (sequence_space.h): every
// sequence of the length is either run (sequence_run.h) or known to run as
// one tried already, and then not run:
//
//   pruned     its runs of waits are not the canonical ones (it runs as the
//              sequence with the canonical runs, no longer); or a letter of
//              it changes nothing where it comes (it runs as the sequence
//              without that letter, which is shorter); or it extends a
//              sequence pruned so, which it runs as with its last letter
//              added, being pruned in turn.
//   inherited  it extends a sequence that broke a promise no later than its
//              last letter's time: up to that time the two runs are the
//              same step for step, so it breaks the promise at the same
//              moment.
//
// Each pruning is exact, never a guess: what is not run ran, or will run,
// the same as a sequence that is. Which sequences of a length were pruned or
// broke early (their marks) is all the next length needs of it.
//
// The length is shared among workers by index (index % workers): each
// worker runs its share and returns its tally and its sequences' marks,
// which merge into the same whatever the number of workers.
//
// Threads: the caller's.
#ifndef PANELHOST_EXPLORE_EXHAUSTIVE_PHASE_H
#define PANELHOST_EXPLORE_EXHAUSTIVE_PHASE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panelhost/explore/phase_tally.h"
#include "panelhost/explore/sequence_run.h"
#include "panelhost/explore/sequence_space.h"

namespace panelhost::explore {

enum Mark : uint8_t {
    openMark = 0,         // run, and held or broke only after its last letter
    prunedMark = 1,
    brokenEarlyMark = 2,  // broke a promise no later than its last letter (or extends one that did)
};

struct LevelShare {
    PhaseTally tally;
    // The marks of the worker's sequences, in index order: those of index
    // worker, worker + workers, ...
    std::vector<uint8_t> marks;
};

// One worker's share of the sequences of `length`. `previous` holds the
// marks of every sequence one letter shorter (empty for length 0).
// `stopRequested` is asked before each sequence; a stop leaves the share
// unfinished, and says so in the tally.
LevelShare runLevelShare(SequenceRunner& runner, const WaitRuns& waits, size_t length,
                         const std::vector<uint8_t>& previous, int worker, int workers,
                         const std::function<bool()>& stopRequested);

// The marks of the whole length from every worker's share, in worker order.
std::vector<uint8_t> mergeMarks(size_t length, const std::vector<LevelShare>& shares);

std::string encode(const LevelShare& share);
// Throws std::runtime_error for bytes encode() did not write.
LevelShare decodeShare(const std::string& bytes);

// The facility time of a sequence's last letter: its start and its waits.
int64_t lastLetterMs(const Sequence& sequence);

}  // namespace panelhost::explore

#endif
