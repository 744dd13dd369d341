// A simulated HyperDeck driver: the program that owns one recorder's
// infodriver. It publishes the recorder's state in the slot map of
// hyperdeck_protocol.h, acts on the record and stop commands that scripts
// write there, and never answers the watchdog slot while it is in control.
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
#ifndef PANELHOST_FACILITY_HYPERDECK_DRIVER_H
#define PANELHOST_FACILITY_HYPERDECK_DRIVER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "panelhost/core/driver.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/hyperdeck_protocol.h"

namespace panelhost {

// The deck as it is when the driver is built. Delays are >= 0, seconds >= 0.
struct HyperdeckSettings {
    int64_t recordDelayMs = 200;       // from the record command to transport "record"
    int64_t reconnectDelayMs = 1000;   // from "reconnecting" to "connected"
    hyperdeck::Media disk1Media = hyperdeck::Media::mounted;
    int64_t disk1Seconds = 4 * 3600;   // four hours of record time
    hyperdeck::Media disk2Media = hyperdeck::Media::empty;
    int64_t disk2Seconds = 0;
    std::string fileFormat = "H.264 1080i50";
};

class HyperdeckDriver final : public SlotDriver {
public:
    // Takes nothing over yet: start() attaches the driver to `device`.
    // Throws std::invalid_argument for a device below 1, a negative delay or
    // time, or an offset that puts the slot map outside the host's slots or
    // onto the watchdog slot.
    HyperdeckDriver(Host& host, int32_t device, int32_t offset, HyperdeckSettings settings = {});
    // Cancels the driver's pending tasks and, when it is in control,
    // detaches it (the device turns internal). Never throws.
    ~HyperdeckDriver() override;
    HyperdeckDriver(const HyperdeckDriver&) = delete;
    HyperdeckDriver& operator=(const HyperdeckDriver&) = delete;

    int32_t device() const { return device_; }
    int32_t offset() const { return offset_; }
    // Absolute slot of a slot of the map (offset + relative).
    int32_t slot(int32_t relative) const;

    // Takes control of the infodriver and publishes the whole state: at
    // construction a connected deck, stopped, the disks of the settings
    // (by default disk 1 mounted with four hours, disk 2 empty), active disk
    // 1, no clips.
    // Calling it again republishes what differs.
    void start();

    // From the host, after the writing script call returned: record (offset+5,
    // the clip name), stop (offset+3, "stop"); the watchdog slot and every
    // other slot are ignored.
    void onWrite(Host& host, int32_t device, int32_t slot, const std::string& value, bool flag) override;

    // --- Faults and operator actions, callable at any time -------------------
    // The driver loses its link to the deck: "disconnected"; commands are
    // ignored and the deck's state is no longer published until reconnected.
    void disconnect();
    // "reconnecting" at once, then after settings.reconnectDelayMs "connected"
    // and every slot that changed meanwhile. No effect while connected.
    void reconnect();
    // Publishes any connection text as it stands ("Connected", "offline",
    // ...). The link counts as up, as the automatic reads it, exactly when
    // the text in lower case is "connected"; coming up republishes what
    // changed meanwhile. Cancels a reconnection under way.
    void setConnectionText(const std::string& text);
    // Media in slot 1 or 2. A disk that is not mounted reports 0 remaining;
    // ejecting the disk being recorded on stops the recording.
    void setMedia(int disk, hyperdeck::Media state);
    // Record time left on the medium in slot 1 or 2, in seconds (>= 0). Shown
    // while the disk is mounted; reaching 0 while recording on it fills it.
    void setRemaining(int disk, int64_t seconds);
    // Which slot records next. Refused (false) while recording or starting.
    bool setActiveDisk(int disk);
    // No input video: the deck drops into "preview" (also out of a
    // recording) and record commands leave it there. With video back it stays
    // in "preview" until the next record command, which then records.
    void setInputVideo(bool present);
    // Not answering: every command written is ignored; the deck's own changes
    // (the countdown, faults) are still published.
    void setAnswering(bool answering);
    // The driver loses control of its infodriver (Host::detachDriver): the
    // device turns internal, so written values, watchdog words included,
    // come back as revertives. Regaining it attaches the driver again and
    // republishes every slot that differs.
    void loseControl();
    void regainControl();
    // An operator at the deck's front panel. "record" starts a recording at
    // once under a name of the deck's own ("Clip0001", ...), with the same
    // conditions as the record command; false when it does not start.
    // "stopped" ends a recording; the other states end it too.
    bool operate(hyperdeck::Transport state);
    // A transport text: a state the automatic recognises is operated as
    // above; any other text ("Record", "jog") is published as it stands and
    // the deck's own state does not change.
    void setTransportText(const std::string& text);
    void setRecordDelay(int64_t ms);   // ms >= 0; applies to the next record command

    // --- State, for expectations and narration -------------------------------
    // The connection text last published (or due, while not in control).
    const std::string& connectionText() const { return connectionText_; }
    bool linkUp() const;   // the text in lower case is "connected"
    hyperdeck::Transport transport() const { return transport_; }
    hyperdeck::Media media(int disk) const;
    int64_t remaining(int disk) const;          // of the medium, mounted or not
    int activeDisk() const { return activeDisk_; }
    int clipCount() const { return clipCount_; }
    const std::string& clipName() const { return clipName_; }  // last clip recorded, "" before any
    bool inControl() const { return inControl_; }
    bool answering() const { return answering_; }
    bool inputVideo() const { return inputVideo_; }
    bool recordPending() const { return startTask_.has_value(); }
    // One line, e.g. "HyperDeck 101+0: connected, record "X" on disk 1;
    // disk 1 mounted 14399 s, disk 2 empty; 1 clip".
    std::string summary() const;

    // Receives one line for everything the driver does or refuses; called
    // synchronously on the host's thread. Empty: silent.
    using Narrator = std::function<void(const std::string& line)>;
    void setNarrator(Narrator narrator) { narrator_ = std::move(narrator); }

private:
    struct Disk {
        hyperdeck::Media media;
        int64_t seconds;
    };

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
    Disk& disk(int number) { return disks_[number == 1 ? 0 : 1]; }
    const Disk& disk(int number) const { return disks_[number == 1 ? 0 : 1]; }

    Host& host_;
    const int32_t device_;
    const int32_t offset_;
    HyperdeckSettings settings_;
    Narrator narrator_;

    std::string connectionText_ = hyperdeck::text(hyperdeck::Connection::connected);
    hyperdeck::Transport transport_ = hyperdeck::Transport::stopped;
    Disk disks_[2];
    int activeDisk_ = 1;
    int clipCount_ = 0;
    std::string clipName_;
    std::string pendingClip_;
    bool inControl_ = false;
    bool answering_ = true;
    bool inputVideo_ = true;

    std::optional<Host::TaskId> startTask_;
    std::optional<Host::TaskId> countdownTask_;
    std::optional<Host::TaskId> reconnectTask_;
};

}  // namespace panelhost

#endif
