// What a phase of the explorer found, for one worker's share or for all of
// it: how many sequences it came to and what became of each, the breaking
// ones by promise, and the first breaking sequence of each promise. Tallies
// of several workers add up (merge) to the same whatever the number of
// workers, but for the time they took; they travel from a worker as text
// (encode, decode).
//
// Plain values.
#ifndef PANELHOST_EXPLORE_PHASE_TALLY_H
#define PANELHOST_EXPLORE_PHASE_TALLY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace panelhost::explore {

// A sequence that broke a promise.
struct Finding {
    size_t length = 0;
    uint64_t index = 0;      // exhaustive: its index among those of its length; random: in the seed's stream
    std::string promise;     // the checker's text of what broke
    std::string message;     // the breach's whole line
    int64_t atMs = 0;        // facility time of the breach
};

// Whether `a` comes before `b`: shorter first, then by index.
bool comesBefore(const Finding& a, const Finding& b);

struct PhaseTally {
    uint64_t sequences = 0;   // come to, each counted once below
    uint64_t run = 0;         // run to their end or their breach
    uint64_t pruned = 0;      // the same run as a shorter or an earlier sequence, not run
    uint64_t cutShort = 0;    // of those pruned: run up to a letter that changed nothing
    uint64_t inherited = 0;   // extend a sequence that broke a promise before its last letter, not run
    uint64_t failed = 0;      // a step could not be carried out
    uint64_t moments = 0;     // host moments of the runs
    double runSeconds = 0;    // wall time the runs took, every worker's added up
    bool stopped = false;     // a stop ended it early
    // Of those run: the breaking ones, by promise, and the first of each.
    std::map<std::string, uint64_t> breaching;
    std::map<std::string, Finding> first;
    // The first step that could not be carried out: the sequence and why.
    std::optional<std::string> firstFailure;

    uint64_t breachingCount() const;
    // The first breaking sequence of all, if any.
    std::optional<Finding> firstFinding() const;
    // Counts a run sequence's breach.
    void found(const Finding& finding);
    void merge(const PhaseTally& other);
};

std::string encode(const PhaseTally& tally);
// Throws std::runtime_error for bytes that encode() did not write.
PhaseTally decodeTally(const std::string& bytes);

}  // namespace panelhost::explore

#endif
