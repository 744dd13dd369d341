// Every sequence of up to N letters of the alphabet (alphabet.h), shortest
// first and, within a length, in the order of their letters (the first
// letter counting most): sequence `index` of length L has the base-18
// digits of `index`, most significant first. So the first sequence found to
// break a promise is one of the shortest that do.
//
// Waits in a row: a run counts only their sum (sequence_run.h), so of all
// the runs of waits with one sum, one stands for the rest, the canonical
// one: the shortest, and of those the first in the alphabet's order (for a
// reordering, the waits from short to long). A sequence whose runs of waits
// are not all canonical runs as the same sequence with the canonical runs
// in their place, which is no longer, and is tried on its own. Being
// canonical carries over to prefixes: a prefix that is not has no
// extension that is.
//
// Pure values.
#ifndef PANELHOST_EXPLORE_SEQUENCE_SPACE_H
#define PANELHOST_EXPLORE_SEQUENCE_SPACE_H

#include <cstddef>
#include <cstdint>
#include <map>

#include "panelhost/explore/alphabet.h"

namespace panelhost::explore {

// The longest sequences the explorer enumerates (18^8 is past what any
// machine runs in a day).
constexpr size_t longestEnumerated = 8;

// 18 to the power `length`: the sequences of that length.
uint64_t sequencesOfLength(size_t length);
// Every sequence of 0 to `longest` letters.
uint64_t sequencesUpTo(size_t longest);

// Sequence `index` of `length` (index < sequencesOfLength(length)), and back.
Sequence sequenceAt(size_t length, uint64_t index);
uint64_t indexOf(const Sequence& sequence);

class WaitRuns {
public:
    // The canonical runs of up to `longest` waits.
    explicit WaitRuns(size_t longest);
    // True when every run of waits in `sequence` (of at most `longest`
    // letters) is canonical.
    bool canonical(const Sequence& sequence) const;

private:
    // By sum: the canonical run, as letters.
    std::map<int64_t, Sequence> canonical_;
};

}  // namespace panelhost::explore

#endif
