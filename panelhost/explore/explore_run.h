// An exploration: the exhaustive phase (every sequence of up to N letters,
// exhaustive_phase.h), then the random phase for a budget of wall time
// (random_phase.h), each shared among worker processes (worker_pool.h),
// in a scratch copy of a facility folder laid out for the explorer
// (explore_facility.h). Then, for the first breaking sequence of each
// promise, a replay: the sequence run again on the scenario runner's
// session and written as a scenario, which the scenario runner is made to
// run to the same place before its path is given.
//
// Threads and ownership: the calling thread (and the worker processes);
// everything it makes is gone when it returns, the scratch copies too
// unless kept.
#ifndef PANELHOST_EXPLORE_EXPLORE_RUN_H
#define PANELHOST_EXPLORE_EXPLORE_RUN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panelhost/explore/phase_tally.h"
#include "panelhost/soak/invariants.h"

namespace panelhost::explore {

struct ExploreSettings {
    std::string pluginPath;
    // A facility folder whose panels and object settings the automatic
    // uses; its instances document is replaced by the explorer's own.
    std::string facilityDir;
    bool facilityGiven = false;  // the replays name it (else panelhost's default)
    size_t longest = 5;          // the exhaustive phase: every sequence of 0 to this many letters
    double randomSeconds = 0;    // the random phase's budget of wall time; 0: no random phase...
    uint64_t randomUpTo = 0;     // ...unless this caps it at so many sequences (0: the budget alone)
    size_t randomLength = 50;
    uint64_t seed = 1;
    int workers = 2;
    std::string replayDir;       // "" for a new folder in the temporary folder
    std::string command;         // the command line, for the replays' first comment
    bool keep = false;           // leave the scratch copies on disk
    soak::InvariantBounds bounds;
    // Asked between sequences: true ends the exploration there.
    std::function<bool()> stopRequested;
    // A line after each length and after the random phase; empty: none.
    std::function<void(const std::string&)> progress;
};

// The first breaking sequence of a promise, as written for the scenario runner.
struct Replay {
    std::string phase;       // "exhaustive" or "random"
    Finding finding;         // as the phase found it
    // The letters replayed (sequenceText): a random sequence shrunk to
    // those of its letters that break the promise (sequence_shrink.h).
    std::string sequence;
    size_t letters = 0;      // how many
    std::string message;     // the breach of the sequence replayed
    std::string path;        // the scenario, when written
    std::string problem;     // why not, or why it does not replay as it should
};

struct ExploreResult {
    enum class Outcome {
        held,         // every promise held in every sequence run
        breached,     // some sequence broke a promise (the replays say which)
        stopped,      // a stop ended it; nothing broke until then
        failed,       // a step could not be carried out, or a worker failed (problem says why)
        notRunnable,  // the plug-in or the facility cannot be used (problem says why)
    };
    Outcome outcome = Outcome::held;
    std::string problem;
    PhaseTally exhaustive;
    double exhaustiveWallSeconds = 0;
    bool randomRan = false;
    PhaseTally random;
    double randomWallSeconds = 0;
    int workers = 1;             // as they ran: at once, or one after another
    // The first breaking sequence of each promise, the first of them all
    // first; exhaustive findings before random ones.
    std::vector<Replay> replays;
    std::string scratchDir;
};

ExploreResult runExploration(const ExploreSettings& settings);

}  // namespace panelhost::explore

#endif
