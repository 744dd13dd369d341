// The RecorderState (invariants.h) of a facility's recorder: the simulated
// recorder's own state, which its slots do not show while it is cut off
// from the deck or from its infodriver.
//
// Threads: the host's; reads the recorder, which must outlive it.
#ifndef PANELHOST_SOAK_RECORDER_STATE_H
#define PANELHOST_SOAK_RECORDER_STATE_H

#include <memory>

#include "panelhost/facility/recorder.h"
#include "panelhost/soak/invariants.h"

namespace panelhost::soak {

// For the simulated recorder (HyperdeckDriver): its transport, link,
// answering and control. For another kind: its own transport, and taken to
// take commands and report changes, as far as this side can tell.
std::unique_ptr<RecorderState> recorderStateOf(const Recorder& recorder);

}  // namespace panelhost::soak

#endif
