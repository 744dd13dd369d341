// What one explorer run acts on: a host over the explorer's facility folder
// with the simulated recorder and studio of its composite
// (explore_facility.h), and the automatic once loaded. Two kinds, which the
// automatic cannot tell apart:
//
//   bare     the Host, a simulated deck and a StudioStatusSource, made and
//            started as the facility makes and starts them, and nothing
//            else: no run lists, no log read after every call, no
//            instances document read to build the facility. The explorer's
//            many runs use it.
//   session  the scenario runner's RunSession over the same folder, which
//            `panelhost scenario` replays with; a breach's replay is written
//            from it, with where the automatic stood at its end.
//
// Both carry out a step as the scenario runner does (RunSession::perform,
// then the moments that fall due at once), so a run goes the same on
// either; a test holds them to it.
//
// Threads and ownership: the calling thread; a stage owns its host and all
// in it, on the clock the caller owns and keeps alive.
#ifndef PANELHOST_EXPLORE_EXPLORE_STAGE_H
#define PANELHOST_EXPLORE_EXPLORE_STAGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/deck_model.h"
#include "panelhost/facility/recorder.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/soak/replay_writer.h"

namespace panelhost::explore {

class Stage {
public:
    virtual ~Stage() = default;

    virtual Host& host() = 0;
    // The recorder, which simulates its deck (model() is never null).
    virtual Recorder& recorder() = 0;
    // Carries out a step (load, a parent message, studio, fault) and runs
    // what falls due at once. Throws std::exception with a clear text for a
    // step that cannot be carried out.
    virtual void perform(const scenario::Action& action) = 0;
    // The automatic after a load.
    virtual ScriptId automatic() const = 0;
    // Where the automatic stands, as the closing expectations of a replay
    // (session stages; a bare one has none).
    virtual std::vector<soak::ReplayWriter::Closing> standing() { return {}; }

    // Runs the host to `ms` from the start.
    void runUntil(int64_t ms);
};

// Both throw HostError or FacilityError when the folder or the plug-in
// cannot be used, and std::runtime_error when the folder does not lay out
// the explorer's composite on a simulated recorder.
std::unique_ptr<Stage> makeBareStage(VirtualClock& clock, const std::string& pluginPath,
                                     const std::string& facilityDir);
std::unique_ptr<Stage> makeSessionStage(VirtualClock& clock, const std::string& pluginPath,
                                        const std::string& facilityDir);

}  // namespace panelhost::explore

#endif
