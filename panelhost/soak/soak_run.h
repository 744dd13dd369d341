// A soak: K automatics in a facility of their own (soak_facility.h), run
// for hours of facility time on a virtual clock, each through its random
// day (random_day.h), with the promises (invariants.h) checked after every
// moment the host fires and every step, and the heap measured at hour 1 and
// at the end. It stops at the first breach and writes the replay of the run
// up to it (replay_writer.h).
//
// Threads and ownership: the calling thread; everything it makes is its own
// and gone when it returns (the scratch facility too, unless kept).
#ifndef PANELHOST_SOAK_SOAK_RUN_H
#define PANELHOST_SOAK_SOAK_RUN_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/soak/heap_meter.h"
#include "panelhost/soak/invariants.h"

namespace panelhost::soak {

struct SoakSettings {
    std::string pluginPath;
    // A facility folder whose panels and object settings the automatics
    // use; its instances document is replaced by the soak's own.
    std::string facilityDir;
    bool facilityGiven = false;   // the replay names it (else panelhost's default)
    double hours = 24;
    uint64_t seed = 1;
    int automatics = 1;
    std::string replayDir;        // for a breach's replay; "" for a new folder in the temporary folder
    std::string command;          // the command line, for the replay's first comment
    bool keep = false;            // leave the scratch facility on disk
    InvariantBounds bounds;
    // Asked between moments: true ends the soak there. Empty: never.
    std::function<bool()> stopRequested;
    // One line at each facility hour; empty: none.
    std::function<void(const std::string&)> progress;
};

struct SoakResult {
    enum class Outcome {
        held,         // every promise and invariant held to the end
        breached,     // one broke (breach or heapBreach says which)
        stopped,      // the stop request ended it; nothing broke until then
        failed,       // a step could not be carried out (problem says why)
        notRunnable,  // the plug-in or the facility cannot be used (problem says why)
    };
    Outcome outcome = Outcome::held;
    std::string problem;
    std::optional<Breach> breach;
    std::string heapBreach;       // the heap grew past its bound: the sentence
    std::string replayPath;       // the breach's replay, when written
    std::string replayProblem;    // why it was not
    std::string scratchDir;       // the facility copy (kept with SoakSettings::keep)

    int64_t facilityMs = 0;       // facility time run
    double wallSeconds = 0;
    InvariantCounts counts;
    // Each automatic's coverage (by composite name, in the facility's
    // order) and all of them together.
    std::vector<std::pair<std::string, Coverage>> coverage;
    Coverage totalCoverage;
    uint64_t moments = 0;         // host moments run, each checked
    uint64_t studioChanges = 0;
    uint64_t faults = 0;          // faults and operator actions carried out
    uint64_t undone = 0;          // of those, the faults undone since (each once, whatever its undoing took)
    uint64_t undoSteps = 0;       // steps carried out that undo a fault or top up, each a line of the replay
    uint64_t refused = 0;         // steps the recorder refused (written to the replay as comments)

    HeapReading heapAtHourOne;    // nullopt bytes before an hour has run
    HeapReading heapAtEnd;
    std::string heapVerdict;      // "at most 10 % above hour 1", or why it was not checked
};

// The heap at the end may differ from hour 1's by this much (a fraction).
constexpr double heapTolerance = 0.10;

SoakResult runFacilitySoak(const SoakSettings& settings);

}  // namespace panelhost::soak

#endif
