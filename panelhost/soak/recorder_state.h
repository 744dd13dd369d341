// The RecorderState (invariants.h) of a facility's recorder: the simulated
// recorder's own state, which its slots do not show while it is cut off
// from the deck or from its infodriver.
//
// Threads: the host's; reads the recorder, which must outlive its reads.
#ifndef PANELHOST_SOAK_RECORDER_STATE_H
#define PANELHOST_SOAK_RECORDER_STATE_H

#include <memory>

#include "panelhost/facility/recorder.h"
#include "panelhost/soak/invariants.h"

namespace panelhost::soak {

// For a recorder that simulates its deck (Recorder::model()): its
// transport, link, control, answering, disks, input video and record delay.
// For another: its own transport, linked and in control as far as this side
// can tell, and taking no commands it can vouch for (P1 and P2 do not
// apply). The model's change watcher is the state's onChange: one checker a
// recorder.
std::unique_ptr<RecorderState> recorderStateOf(Recorder& recorder);

}  // namespace panelhost::soak

#endif
