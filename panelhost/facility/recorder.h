// A recorder as the facility runs it: the driver of one recorder's
// infodriver, which takes what the automatic writes there and publishes the
// recorder's state in the shared slot map (deck_slot_texts.h), together
// with the state that scenarios, the console, the benchmarks and the tests
// read. Kinds of recorder differ in what stands behind the infodriver; the
// facility builds them through makeRecorder (recorder_factory.h) and knows
// them only through this interface and the capabilities a kind offers:
//
//   faults()  the faults it can be made to have (fault_capability.h), one
//             handler for each the fault table gives its kind; null for a
//             kind that takes none
//   model()   the state of a deck it simulates itself (deck_model.h); null
//             for a recorder that drives a deck it cannot see inside
//
// Threads and ownership: as for every SlotDriver (driver.h), everything runs
// on the host's thread, faults included. The Facility owns its recorders; the
// Host must outlive them, and a recorder's destructor cancels its tasks and
// lets go of its device.
#ifndef PANELHOST_FACILITY_RECORDER_H
#define PANELHOST_FACILITY_RECORDER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "panelhost/core/driver.h"
#include "panelhost/facility/fault_capability.h"
#include "panelhost/facility/deck_slot_texts.h"

namespace panelhost {

class DeckModel;

// The kinds, as the "recorder" attribute of an instance names them.
constexpr const char* kSimulatedRecorder = "simulated";
constexpr const char* kDeckRecorder = "deck";

class Recorder : public SlotDriver {
public:
    ~Recorder() override = default;

    // The kind, as the factory names it (kSimulatedRecorder, kDeckRecorder).
    virtual const char* kind() const = 0;

    // Where its slot map lies: the infodriver it controls and the offset of
    // the map there (the watchdog slot is one absolute slot, whatever the
    // offset).
    virtual int32_t device() const = 0;
    virtual int32_t offset() const = 0;
    // Absolute slot of a slot of the map (offset + relative).
    int32_t slot(int32_t relative) const { return offset() + relative; }

    // Takes control of the infodriver and publishes the recorder's whole
    // state; again, republishes what differs. Nothing is attached before.
    virtual void start() = 0;

    // --- State, for expectations, the timeline and soaks ---------------------
    // The transport as the recorder's own state has it (not a text published
    // by `fault transport`).
    virtual hyperdeck::Transport transport() const = 0;
    virtual const std::string& clipName() const = 0;  // the last clip recorded, "" before any
    virtual int clipCount() const = 0;
    // One line naming the recorder, its state and the faults in force.
    virtual std::string summary() const = 0;
    // The deck's network address ("10.0.0.5:9993") for one driven over a
    // link; none for one simulated here.
    virtual std::optional<std::string> networkAddress() const { return std::nullopt; }
    // While what it publishes is only what the deck said before its link was
    // lost: since when, as local time. None while the slots are current.
    virtual std::optional<std::string> lastKnownSince() const { return std::nullopt; }

    // Receives one line for everything the recorder does or refuses, on the
    // host's thread, synchronously. Empty: silent.
    using Narrator = std::function<void(const std::string& line)>;
    virtual void setNarrator(Narrator narrator) = 0;

    // --- Capabilities --------------------------------------------------------
    virtual FaultCapability* faults() { return nullptr; }
    const FaultCapability* faults() const { return const_cast<Recorder*>(this)->faults(); }
    virtual DeckModel* model() { return nullptr; }
    const DeckModel* model() const { return const_cast<Recorder*>(this)->model(); }
};

}  // namespace panelhost

#endif
