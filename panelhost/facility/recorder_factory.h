// The one place that knows the kinds of recorder: it builds the recorder
// that a facility folder describes. An instance of a recorder in
// config/instances.xml is the ordinary instance that a composite's
// "Hyperdeck" member names; the host's lookup gives its device and offset,
// and its optional "recorder" attribute names the kind:
//
//   <instance id="hyperdeck_1" device="101" offset="0" recorder="simulated"/>
//
// Kinds, compared exactly:
//   "simulated" (also what an instance without the attribute gets): the
//               simulated HyperDeck, which keeps a model of the deck itself.
//
// Threads: the host's thread, as for the recorder it builds.
#ifndef PANELHOST_FACILITY_RECORDER_FACTORY_H
#define PANELHOST_FACILITY_RECORDER_FACTORY_H

#include <cstdint>
#include <memory>
#include <string>

#include "panelhost/core/host.h"
#include "panelhost/facility/hyperdeck_settings.h"
#include "panelhost/facility/recorder.h"

namespace panelhost {

constexpr const char* kSimulatedRecorder = "simulated";

// What the facility folder says of one recorder instance, and how a
// simulated one starts.
struct RecorderConfig {
    std::string instance;        // its ordinary instance, for messages ("" when it has none)
    std::string kind;            // the "recorder" attribute; "" for the simulated kind
    int32_t device = 0;          // from the host's lookup of the instance
    int32_t offset = 0;
    HyperdeckSettings simulated; // the simulated kind's deck at the start
};

// Builds the recorder, attaching nothing yet (Recorder::start does). The
// recorder keeps a reference to `host`, which must outlive it. Throws
// FacilityError for a kind it does not know (naming the kind and the kinds
// it knows), or for a place or settings the kind cannot drive (the kind's
// own reason, such as a device below 1 or a slot map past the last slot).
std::unique_ptr<Recorder> makeRecorder(Host& host, const RecorderConfig& config);

}  // namespace panelhost

#endif
