// The one place that knows the kinds of recorder: it builds the recorder
// that a facility folder describes. An instance of a recorder in
// config/instances.xml is the ordinary instance that a composite's
// "Hyperdeck" member names; the host's lookup gives its device and offset,
// and its optional "recorder" attribute names the kind:
//
//   <instance id="hyperdeck_1" device="101" offset="0" recorder="simulated"/>
//   <instance id="hyperdeck_2" device="102" offset="0" recorder="deck" address="10.0.0.5:9993"/>
//   <instance id="hyperdeck_3" device="103" offset="0" recorder="deck" address="10.0.0.6"
//             enable-remote="yes" disk-slots="1,3"/>
//
// Kinds, compared exactly:
//   "simulated" (also what an instance without the attribute gets): the
//               simulated HyperDeck, which keeps a model of the deck itself.
//   "deck"      a real deck on the network at "address" (HOST or HOST:PORT,
//               port 9993 by default; an IPv6 address in brackets), driven
//               by a NetworkDeck (network_deck.h). Its link runs on an
//               event loop that serves its socket, so it is built only
//               where one is given (panelhost run, or a test that runs a
//               deck in the same process); a demo or scenario run, which
//               serves no socket, cannot wait for a deck.
// A deck's own attributes, both optional:
//   enable-remote  "yes" or "no" (any letter case; "no" by default): whether
//                  the driver sends "remote: enable: true" on every link
//                  (DeckOptions::enableRemote says why it is off unless asked)
//   disk-slots     "A,B": the deck slots shown as disk 1 and disk 2, two
//                  different slots 1 to 16 ("1,2" by default)
// An address, and these, belong to the deck kind only: a simulated recorder
// with one is refused rather than silently simulated.
//
// Threads: the host's thread, as for the recorder it builds.
#ifndef PANELHOST_FACILITY_RECORDER_FACTORY_H
#define PANELHOST_FACILITY_RECORDER_FACTORY_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "panelhost/core/host.h"
#include "panelhost/facility/network_deck.h"
#include "panelhost/facility/simulated_deck_settings.h"
#include "panelhost/facility/recorder.h"

namespace panelhost {

// What the facility folder says of one recorder instance, and how a
// simulated one starts or a deck's link runs.
struct RecorderConfig {
    std::string instance;        // its ordinary instance, for messages ("" when it has none)
    std::string kind;            // the "recorder" attribute; "" for the simulated kind
    int32_t device = 0;          // from the host's lookup of the instance
    int32_t offset = 0;
    SimulatedDeckSettings simulated; // the simulated kind's deck at the start
    std::string address{};       // the "address" attribute: the deck kind's HOST[:PORT]
    std::string enableRemote{};  // the "enable-remote" attribute, as written
    std::string diskSlots{};     // the "disk-slots" attribute, as written
    bool runEnablesRemote = false;  // the run asks for remote: enable: true, whatever the folder says
    std::function<std::string()> clockText{};  // the local time now, for a deck's time of a loss
    // The event loop, run on the host's thread, that a deck's link runs in;
    // null where time is virtual (demo, scenarios), which refuses the deck kind.
    asio::io_context* io = nullptr;
    DeckTiming deckTiming{};     // the deck kind's retries, watchdog and time-outs
};

// Builds the recorder, attaching nothing yet (Recorder::start does). The
// recorder keeps a reference to `host` (and a deck to `*config.io`), which
// must outlive it. Throws FacilityError for a kind it does not know (naming
// the kind and the kinds it knows), a deck without an event loop ("a real
// deck runs only in panelhost run: ..."), a deck without an address or with
// one that cannot be read, an enable-remote or disk-slots it cannot read, an
// address or a deck's attribute on a simulated recorder, or a place
// or settings the kind cannot drive (the kind's own reason, such as a device
// below 1 or a slot map past the last slot).
std::unique_ptr<Recorder> makeRecorder(Host& host, const RecorderConfig& config);

}  // namespace panelhost

#endif
