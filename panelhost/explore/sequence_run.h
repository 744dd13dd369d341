// One sequence of the alphabet (alphabet.h) run on the plug-in, in
// process, in virtual time, with the automatics' promises checked
// throughout (panelhost/soak/invariants.h):
//
//   at 0      the automatic is loaded and given its instance (studio1_rot of
//             explore_facility.h), its studio off, its recorder connected
//             and stopped
//   at 2 s    its start-up test has run: the sequence's first letter
//   ...       each letter in turn; a wait lets time pass, everything else
//             happens at the time reached
//   + 35 s    after the last letter, time runs on for the settle, longer
//             than any bound of the promises (settleMsFor), so that
//             whatever the last letters began has fallen due; then a last
//             check
//
// Time runs event by event: the checker checks after every moment the host
// fires something, at each of its own deadlines and after every letter.
// Waits only move the time of the next letter on; a wait's end is no moment
// of its own. So two waits in a row run exactly as one wait of their sum,
// in either order (the enumeration relies on that, sequence_space.h).
//
// A run stops at the first breach. It also stops, unrun to its end, at a
// letter that changes nothing where it comes (no-op letters below): the
// sequence then runs as the one without that letter, which the explorer
// tries on its own.
//
// Every run is made afresh: a new host, facility and automatic on a new
// virtual clock, over the same facility folder (its log emptied first), so
// that a run is the same whatever ran before it and the scenario runner
// replays it from the same start. The runner keeps the plug-in's library
// open between runs, so that it is not loaded from disk every time.
//
// Threads and ownership: the calling thread; one run at a time.
#ifndef PANELHOST_EXPLORE_SEQUENCE_RUN_H
#define PANELHOST_EXPLORE_SEQUENCE_RUN_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/core/host.h"
#include "panelhost/explore/alphabet.h"
#include "panelhost/facility/deck_model.h"
#include "panelhost/soak/invariants.h"
#include "panelhost/soak/replay_writer.h"

namespace panelhost {
class PluginLibrary;
}

namespace panelhost::explore {

// When the first letter comes: the start-up test's period, at whose end the
// automatic has decided whether it processes.
constexpr int64_t sequenceStartMs = 2000;
// From the last letter to the last check: the longest time a promise gives
// from what began it to its breach, and a second more, in whole seconds.
// With the promises' own bounds, 35 s: a driver that lost its infodriver is
// owed a report from the watchdog's next ping, up to 30 s after, and the
// 3.5 s grace (a new clip's 2 s gap and the 14 s of failureShown come to 16 s).
int64_t settleMsFor(const soak::InvariantBounds& bounds);

struct RunSetup {
    std::string pluginPath;
    // A facility folder laid out for the explorer (its instances document is
    // exploreInstancesDocument()); runs write its log.
    std::string facilityDir;
    soak::InvariantBounds bounds;
    uint64_t seed = 0;  // named in a breach's message
};

struct SequenceOutcome {
    enum class Kind {
        held,      // every promise held to the end of the settle
        breached,  // breach says which and when
        noOp,      // the letter at noOpAt changes nothing where it comes
        failed,    // a step could not be carried out (problem says why)
    };
    Kind kind = Kind::held;
    size_t noOpAt = 0;
    std::optional<soak::Breach> breach;
    std::string problem;
    int64_t endMs = 0;        // facility time reached
    uint64_t moments = 0;     // host moments run
};

// Whether `letter` changes nothing where it comes, judged from the simulated
// recorder as it stands (true only for what its driver answers at once,
// doing nothing: simulated_deck.cpp):
//   link lost      while disconnected (no reconnection can be under way
//                  then: one reads "reconnecting")
//   link back      while connected, or while reconnecting already
//   watchdog fail  while the driver has lost control already
//   watchdog clear while it is in control
bool isNoOp(Letter letter, const DeckModel& recorder);

struct RunOptions {
    // False runs a no-op letter as any other.
    bool stopAtNoOps = true;
    // On the scenario runner's session (explore_stage.h) rather than a bare
    // host: for a replay, and to show that both go the same.
    bool onSession = false;
    // Every step is written to it and, at a breach, `closing` gets the
    // breach and where the automatic stood (session runs only); the caller
    // finishes the replay.
    soak::ReplayWriter* replay = nullptr;
    std::vector<soak::ReplayWriter::Closing>* closing = nullptr;
    // Given the run's host once it is made, before the automatic is loaded
    // (to add an observer that outlives the run, say).
    std::function<void(Host&)> onHost;
};

class SequenceRunner {
public:
    // Throws HostError when the plug-in cannot be loaded.
    explicit SequenceRunner(RunSetup setup);
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;

    // Runs `sequence` afresh.
    SequenceOutcome run(const Sequence& sequence, const RunOptions& options = {});

    const RunSetup& setup() const { return setup_; }

private:
    RunSetup setup_;
    std::unique_ptr<PluginLibrary> library_;
};

}  // namespace panelhost::explore

#endif
