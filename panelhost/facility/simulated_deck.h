// The simulated deck, the simulated kind of Recorder (recorder.h): the driver
// that owns one recorder's infodriver and keeps a model of its deck. It publishes the
// recorder's state in the slot map of deck_slot_texts.h, acts on the
// record and stop commands that scripts write there, and never answers the
// watchdog slot while it is in control.
//
// The driver keeps a model of the deck itself (transport, disks, clips) that
// goes on running whatever happens to the link: while the deck is
// disconnected or the driver has lost control of its infodriver, the model
// still records and counts down, but nothing of it is published; when the
// link or the control comes back, every slot that differs is published again.
//
// A slot is published only when its value differs from what the infodriver
// holds, as a real driver reports changes.
//
// Threads and ownership: everything runs on the host's thread. The driver
// keeps a reference to the Host, which must outlive it; the Host never owns
// the driver (attachDriver takes a reference). Fault calls may be made at any
// time between host calls, and from tasks the host runs; each one publishes
// at once through Host::publish, which queues the revertives for the scripts.
// It refuses only what a deck refuses: another active disk while it records,
// and an operator's "record" that does not start.
#ifndef PANELHOST_FACILITY_SIMULATED_DECK_H
#define PANELHOST_FACILITY_SIMULATED_DECK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "panelhost/core/host.h"
#include "panelhost/facility/deck_model.h"
#include "panelhost/facility/fault_capability.h"
#include "panelhost/facility/deck_slot_texts.h"
#include "panelhost/facility/simulated_deck_settings.h"
#include "panelhost/facility/infodriver_control.h"
#include "panelhost/facility/recorder.h"

namespace panelhost {

class SimulatedDeck final : public Recorder, public DeckModel {
public:
    // Takes nothing over yet: start() attaches the driver to `device`.
    // Throws std::invalid_argument for a device below 1, a negative delay or
    // time, or an offset that puts the slot map outside the host's slots or
    // onto the watchdog slot.
    SimulatedDeck(Host& host, int32_t device, int32_t offset, SimulatedDeckSettings settings = {});
    // Cancels the driver's pending tasks and, when it is in control,
    // detaches it (the device turns internal). Never throws.
    ~SimulatedDeck() override;
    SimulatedDeck(const SimulatedDeck&) = delete;
    SimulatedDeck& operator=(const SimulatedDeck&) = delete;

    const char* kind() const override { return kSimulatedRecorder; }
    int32_t device() const override { return device_; }
    int32_t offset() const override { return offset_; }

    // Takes control of the infodriver and publishes the whole state: at
    // construction a connected deck, stopped, the disks of the settings
    // (by default disk 1 mounted with four hours, disk 2 empty), active disk
    // 1, no clips.
    // Calling it again republishes what differs.
    void start() override;

    // From the host, after the writing script call returned: record (offset+5,
    // the clip name), stop (offset+3, "stop"); the watchdog slot and every
    // other slot are ignored.
    void onWrite(Host& host, int32_t device, int32_t slot, const std::string& value, bool flag) override;

    // --- Faults and operator actions, callable at any time -------------------
    // Every fault of the table that names the simulated kind, each one of
    // the calls below.
    FaultCapability* faults() override { return &faults_; }
    DeckModel* model() override { return this; }

    // Each is done unless said otherwise; a disk other than 1 or 2 or a
    // negative time throws std::invalid_argument.
    // The driver loses its link to the deck: "disconnected"; commands are
    // ignored and the deck's state is no longer published until reconnected.
    FaultAnswer disconnect();
    // "reconnecting" at once, then after settings.reconnectDelayMs "connected"
    // and every slot that changed meanwhile. No effect while connected.
    FaultAnswer reconnect();
    // Publishes any connection text as it stands ("Connected", "offline",
    // ...). The link counts as up, as the automatic reads it, exactly when
    // the text in lower case is "connected"; coming up republishes what
    // changed meanwhile. Cancels a reconnection under way.
    FaultAnswer setConnectionText(const std::string& text);
    // Media in slot 1 or 2. A disk that is not mounted reports 0 remaining;
    // ejecting the disk being recorded on stops the recording.
    FaultAnswer setMedia(int disk, hyperdeck::Media state);
    // Record time left on the medium in slot 1 or 2, in seconds (>= 0). Shown
    // while the disk is mounted; reaching 0 while recording on it fills it.
    FaultAnswer setRemaining(int disk, int64_t seconds);
    // Which slot records next. Refused while recording or starting.
    FaultAnswer setActiveDisk(int disk);
    // No input video: the deck drops into "preview" (also out of a
    // recording) and record commands leave it there. With video back it stays
    // in "preview" until the next record command, which then records.
    FaultAnswer setInputVideo(bool present);
    // Not answering: every command written is ignored; the deck's own changes
    // (the countdown, faults) are still published.
    FaultAnswer setAnswering(bool answering);
    // The driver loses control of its infodriver (Host::detachDriver): the
    // device turns internal, so written values, watchdog words included,
    // come back as revertives. Regaining it attaches the driver again and
    // republishes every slot that differs.
    FaultAnswer loseControl();
    FaultAnswer regainControl();
    // An operator at the deck's front panel. "record" starts a recording at
    // once under a name of the deck's own ("Clip0001", ...), with the same
    // conditions as the record command; refused when it does not start.
    // "stopped" ends a recording; the other states end it too.
    FaultAnswer operate(hyperdeck::Transport state);
    // A transport text: a state the automatic recognises is operated as
    // above (done even when the deck does not start); any other text
    // ("Record", "jog") is published as it stands and the deck's own state
    // does not change.
    FaultAnswer setTransportText(const std::string& text);
    // ms >= 0; applies to the next record command.
    FaultAnswer setRecordDelay(int64_t ms);

    // --- State, for expectations and narration -------------------------------
    // The connection text last published (or due, while not in control).
    const std::string& connectionText() const override { return connectionText_; }
    bool linkUp() const override { return linkUp_; }   // the text in lower case is "connected"
    hyperdeck::Transport transport() const override { return transport_; }
    hyperdeck::Media media(int disk) const;
    int64_t remaining(int disk) const;          // of the medium, mounted or not
    int activeDisk() const { return activeDisk_; }
    int clipCount() const override { return clipCount_; }
    const std::string& clipName() const override { return clipName_; }  // last clip recorded, "" before any
    bool inControl() const override { return control_.inControl(); }
    bool answering() const override { return answering_; }
    bool inputVideo() const override { return inputVideo_; }
    bool recordPending() const { return startTask_.has_value(); }
    // From a record command to "record", for the next command.
    int64_t recordDelayMs() const override { return settings_.recordDelayMs; }
    // The delay of the start under way, else of the next record command: a
    // changed setting applies to the next command only.
    int64_t startDelayInEffectMs() const override { return recordPending() ? pendingDelayMs_ : settings_.recordDelayMs; }
    // How many times an operator has worked the front panel (operate).
    uint64_t operatorActions() const override { return operatorActions_; }
    // A record command now would find a disk to record on: mounted, with
    // record time left.
    bool hasRecordableDisk() const override { return recordableDisk() != 0; }
    // Called, synchronously on the host's thread, at every call and task
    // that may change the state above (a command, a fault, the deck's own
    // start, countdown and reconnection), published or not: for a watcher
    // that reads the state only when it may have changed. Empty: none.
    void setChangeWatcher(std::function<void()> watcher) override { changeWatcher_ = std::move(watcher); }
    // One line, e.g. "HyperDeck 101+0: connected, record "X" on disk 1;
    // disk 1 mounted 14399 s, disk 2 empty; 1 clip".
    std::string summary() const override;

    // Called synchronously on the host's thread. Empty: silent.
    void setNarrator(Narrator narrator) override { narrator_ = std::move(narrator); }

private:
    struct Disk {
        hyperdeck::Media media;
        int64_t seconds;
    };

    void changed() {
        if (changeWatcher_) changeWatcher_();
    }
    void onRecordCommand(const std::string& clip);
    bool canStart(const std::string& clip);
    void changeConnection(const std::string& text);
    void onTransportCommand(const std::string& value);
    void beginRecording();
    void endRecording(hyperdeck::Transport next);
    void countdownTick();
    void diskFull();
    void scheduleCountdown();
    void cancel(std::optional<Host::TaskId>& task);
    bool usable(int disk) const;
    int recordableDisk() const;   // 0 when none

    void setTransport(hyperdeck::Transport state);
    void publishAll();
    void publishDisk(int disk);
    void publishSlot(int32_t relative, const std::string& value);
    bool publishing() const;
    void narrate(const std::string& line) const;
    std::string name() const;
    static void checkDisk(int disk);
    FaultCapability makeFaults();
    Disk& disk(int number) { return disks_[number == 1 ? 0 : 1]; }
    const Disk& disk(int number) const { return disks_[number == 1 ? 0 : 1]; }

    Host& host_;
    const int32_t device_;
    const int32_t offset_;
    SimulatedDeckSettings settings_;
    Narrator narrator_;

    std::string connectionText_ = hyperdeck::text(hyperdeck::Connection::connected);
    // Whether connectionText_ reads "connected" in any case: asked on every
    // publish and every check of a soak, so kept rather than worked out.
    bool linkUp_ = true;
    hyperdeck::Transport transport_ = hyperdeck::Transport::stopped;
    Disk disks_[2];
    int activeDisk_ = 1;
    int clipCount_ = 0;
    std::string clipName_;
    std::string pendingClip_;
    int64_t pendingDelayMs_ = 0;  // the delay the start under way was given
    uint64_t operatorActions_ = 0;
    InfodriverControl control_;
    bool answering_ = true;
    std::function<void()> changeWatcher_;
    bool inputVideo_ = true;

    std::optional<Host::TaskId> startTask_;
    std::optional<Host::TaskId> countdownTask_;
    std::optional<Host::TaskId> reconnectTask_;
    FaultCapability faults_;
};

}  // namespace panelhost

#endif
