// A recorder as the facility runs it: the driver of one recorder's
// infodriver, which takes what the automatic writes there and publishes the
// recorder's state in the shared slot map (hyperdeck_protocol.h), together
// with the state and the faults that scenarios, the console, the benchmarks
// and the tests read and act on. Kinds of recorder differ in what stands
// behind the infodriver; the facility builds them through makeRecorder
// (recorder_factory.h) and knows them only through this interface.
//
// Faults: every kind takes every fault call. A fault the recorder does not
// make, either now (another active disk while it records) or ever (a kind
// that cannot be made to, such as a deck behind a real link that cannot be
// told to lose its input video), is answered with FaultAnswer::refused and a
// sentence saying why, and changes nothing; the scenario runner reports that
// sentence as the step's error, and the console prints it. A fault that is
// carried out but changes nothing (disconnecting a deck already
// disconnected) is done. Arguments outside a call's contract (a disk other
// than 1 or 2, a negative time) throw std::invalid_argument; the scenario
// language never lets them through.
//
// Threads and ownership: as for every SlotDriver (driver.h), everything runs
// on the host's thread, faults included. The Facility owns its recorders; the
// Host must outlive them, and a recorder's destructor cancels its tasks and
// lets go of its device.
#ifndef PANELHOST_FACILITY_RECORDER_H
#define PANELHOST_FACILITY_RECORDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "panelhost/core/driver.h"
#include "panelhost/facility/hyperdeck_protocol.h"

namespace panelhost {

// The fault and operator calls of a Recorder, one each (control: both
// loseControl and regainControl), for a front end that offers a kind's
// faults.
enum class RecorderFault {
    disconnect, reconnect, connectionText, media, remaining, activeDisk,
    inputVideo, answering, control, operate, transportText, recordDelay,
};

// What a recorder made of a fault: done, or refused with the reason.
class FaultAnswer {
public:
    static FaultAnswer done() { return FaultAnswer(false, std::string()); }
    // `why` is a whole sentence for the user, without a full stop, such as
    // "the recorder refuses another active disk while it records".
    static FaultAnswer refused(std::string why) { return FaultAnswer(true, std::move(why)); }

    bool isDone() const { return !refused_; }
    explicit operator bool() const { return isDone(); }
    const std::string& why() const { return why_; }  // "" when done

private:
    FaultAnswer(bool refused, std::string why) : refused_(refused), why_(std::move(why)) {}
    bool refused_;
    std::string why_;
};

class Recorder : public SlotDriver {
public:
    ~Recorder() override = default;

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

    // Receives one line for everything the recorder does or refuses, on the
    // host's thread, synchronously. Empty: silent.
    using Narrator = std::function<void(const std::string& line)>;
    virtual void setNarrator(Narrator narrator) = 0;

    // --- Faults and operator actions, at any time between host calls ---------
    // The link to the deck: lost ("disconnected", commands ignored);
    // "reconnecting" and later "connected"; or any connection text as it
    // stands (the link counts as up exactly when it reads "connected" in
    // lower case).
    virtual FaultAnswer disconnect() = 0;
    virtual FaultAnswer reconnect() = 0;
    virtual FaultAnswer setConnectionText(const std::string& text) = 0;
    // The medium in disk 1 or 2, its record time in seconds (>= 0), and
    // which disk records next.
    virtual FaultAnswer setMedia(int disk, hyperdeck::Media state) = 0;
    virtual FaultAnswer setRemaining(int disk, int64_t seconds) = 0;
    virtual FaultAnswer setActiveDisk(int disk) = 0;
    // Input video present or not (without it, record commands leave the deck
    // in "preview").
    virtual FaultAnswer setInputVideo(bool present) = 0;
    // Whether the driver acts on the commands written to it.
    virtual FaultAnswer setAnswering(bool answering) = 0;
    // The driver lets go of its infodriver (the device turns internal), and
    // takes it back, republishing what differs.
    virtual FaultAnswer loseControl() = 0;
    virtual FaultAnswer regainControl() = 0;
    // An operator at the deck puts it into a transport state.
    virtual FaultAnswer operate(hyperdeck::Transport state) = 0;
    // A transport text: a state the automatic recognises is operated, any
    // other text is published as it stands.
    virtual FaultAnswer setTransportText(const std::string& text) = 0;
    // From the next record command to "record" (ms >= 0).
    virtual FaultAnswer setRecordDelay(int64_t ms) = 0;

    // False for a call this kind always refuses (one it only refuses now,
    // such as another active disk while recording, is taken), so that a
    // front end offers no fault that can never be made.
    virtual bool takes(RecorderFault fault) const = 0;
};

}  // namespace panelhost

#endif
