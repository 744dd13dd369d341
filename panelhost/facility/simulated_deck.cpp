/*
 * Models a recorder with two disks and mirrors its state into the slots of a host device. A
 * written command passes through onWrite to a record or stop handler; a record waits in
 * startTask_, then beginRecording switches the transport and starts a countdown that ticks once a
 * second until the disk is full or something ends the recording. The fault calls change the same
 * model through the same helpers, so transport_, activeDisk_ and the three optional task ids
 * decide together what a call may do. Changes to the model happen whether or not publishSlot lets
 * them out.
 */
#include "panelhost/facility/simulated_deck.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace panelhost {

using hyperdeck::Connection;
using hyperdeck::Media;
using hyperdeck::Transport;

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Whether `text` is `lower` in any case, without a lowered copy.
bool equalsIgnoringCase(const std::string& text, const char* lower) {
    // The caller passes `lower` already in lower case, since only `text` is folded: "Connected"
    // matches "connected", but a capital in `lower` would never match.
    const size_t length = std::strlen(lower);
    if (text.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char holds for bytes above 127 where char is signed.
        if (std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lower[i])) return false;
    }
    return true;
}

// The name a deck gives a clip recorded from its own front panel.
std::string deckClipName(int number) {
    std::string digits = std::to_string(number);
    // Pads to at least four digits and never cuts: 7 gives "Clip0007", 12345 gives "Clip12345".
    // The size test also keeps 4 - size from wrapping around, as it is unsigned.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "Clip" + digits;
}

// Zero passes: a delay of 0 and a disk with no record time are both valid.
void checkNotNegative(int64_t value, const char* what) {
    if (value < 0) throw std::invalid_argument(std::string(what) + " may not be negative");
}

}  // namespace

// The initialisers run in the order the members are declared, so settings_ must stay declared
// before disks_, which reads it after the move. The checks in the body run once all members exist;
// a throw there destroys the members but does not run this class's destructor.
SimulatedDeck::SimulatedDeck(Host& host, int32_t device, int32_t offset, SimulatedDeckSettings settings)
    : host_(host),
      device_(device),
      offset_(offset),
      settings_(std::move(settings)),
      disks_{{settings_.disk1Media, settings_.disk1Seconds}, {settings_.disk2Media, settings_.disk2Seconds}},
      control_(host, device, *this),
      faults_(makeFaults()) {
    checkSlotMapPlace("HyperDeck", device, offset);
    checkNotNegative(settings_.recordDelayMs, "the record delay");
    checkNotNegative(settings_.reconnectDelayMs, "the reconnect delay");
    checkNotNegative(settings_.disk1Seconds, "the record time of disk 1");
    checkNotNegative(settings_.disk2Seconds, "the record time of disk 2");
}

// Binds fault names to the public calls of this object. Two of them are inverted:
// "stuck-in-preview" on means no input video, and "no-answer" on means not answering. The lambdas
// capture this, so the table may not outlive the deck; as a member it does not.
FaultCapability SimulatedDeck::makeFaults() {
    return FaultCapability(kSimulatedRecorder, {
        {"disconnect", [this](const FaultCall&) { return disconnect(); }},
        {"reconnect", [this](const FaultCall&) { return reconnect(); }},
        {"connection", [this](const FaultCall& call) { return setConnectionText(call.text(0)); }},
        {"disk", [this](const FaultCall& call) {
             return setMedia(static_cast<int>(call.number(0)), *hyperdeck::mediaFromText(call.text(1)));
         }},
        {"remaining", [this](const FaultCall& call) {
             return setRemaining(static_cast<int>(call.number(0)), call.number(1));
         }},
        {"active-disk", [this](const FaultCall& call) { return setActiveDisk(static_cast<int>(call.number(0))); }},
        {"stuck-in-preview", [this](const FaultCall& call) { return setInputVideo(!call.on(0)); }},
        {"no-answer", [this](const FaultCall& call) { return setAnswering(!call.on(0)); }},
        {"lose-control", [this](const FaultCall&) { return loseControl(); }},
        {"regain-control", [this](const FaultCall&) { return regainControl(); }},
        {"operate", [this](const FaultCall& call) { return operate(*hyperdeck::transportFromText(call.text(0))); }},
        {"transport", [this](const FaultCall& call) { return setTransportText(call.text(0)); }},
        {"record-delay", [this](const FaultCall& call) { return setRecordDelay(call.number(0)); }},
    });
}

// The scheduled tasks capture this, so they must be cancelled before the object goes. The catch is
// there because an exception leaving a destructor ends the program.
SimulatedDeck::~SimulatedDeck() {
    try {
        cancel(startTask_);
        cancel(countdownTask_);
        cancel(reconnectTask_);
    } catch (...) {
        // Teardown goes on; the host is being taken down with us.
    }
}

// Control has to be taken before publishAll, because publishSlot drops everything while the driver
// is not in control.
void SimulatedDeck::start() {
    // Like the other calls and tasks, this notifies the watcher before the state changes, so a
    // watcher that reads the state right inside the callback still sees the old values.
    changed();
    control_.take([this](const std::string& line) { narrate(line); });
    publishAll();
}

void SimulatedDeck::onWrite(Host&, int32_t device, int32_t slotNumber, const std::string& value, bool) {
    changed();
    const std::string what = quoted(value) + " in slot " + std::to_string(slotNumber);
    if (device != device_) {
        narrate("ignores " + what + " of device " + std::to_string(device) + ", not its own");
        return;
    }
    // This compares the absolute slot number, not one relative to the offset, and comes before the
    // tests for answering and link, so those faults do not change how the word is treated.
    if (slotNumber == hyperdeck::watchdogSlot) {
        // In control of the infodriver: the word is never sent back.
        narrate("keeps the watchdog word " + quoted(value) + " to itself");
        return;
    }
    if (!answering_) {
        narrate("does not answer: ignores " + what);
        return;
    }
    if (!linkUp()) {
        narrate("deck " + quoted(connectionText_) + ": ignores " + what);
        return;
    }
    // Widened to 64 bits so that the subtraction cannot overflow. With offset 100, a write to slot
    // 105 gives 5, the record slot, and 103 gives 3, the transport slot.
    const int64_t relative = int64_t{slotNumber} - offset_;
    if (relative == hyperdeck::recordSlot) {
        onRecordCommand(value);
    } else if (relative == hyperdeck::transportSlot) {
        onTransportCommand(value);
    } else {
        narrate("ignores " + what + ": no command there");
    }
}

// Shared by the record command and the operator's record. It is more than a query: without input
// video it also moves the transport to preview. The first command wins, so a second record during
// the delay leaves the pending clip and its timer alone.
bool SimulatedDeck::canStart(const std::string& clip) {
    if (transport_ == Transport::record) {
        narrate("already recording " + quoted(clipName_) + ": ignores record " + quoted(clip));
        return false;
    }
    if (startTask_) {
        narrate("already starting " + quoted(pendingClip_) + ": ignores record " + quoted(clip));
        return false;
    }
    if (!inputVideo_) {
        setTransport(Transport::preview);
        narrate("no input video: stays in preview, does not record " + quoted(clip));
        return false;
    }
    if (recordableDisk() == 0) {
        narrate("no disk with record time: does not record " + quoted(clip));
        return false;
    }
    return true;
}

void SimulatedDeck::onRecordCommand(const std::string& clip) {
    if (!canStart(clip)) return;
    pendingClip_ = clip;
    // Kept apart from the setting, so that a setRecordDelay during the wait does not alter the
    // delay reported for this start.
    pendingDelayMs_ = settings_.recordDelayMs;
    startTask_ = host_.scheduleAfter(settings_.recordDelayMs, [this] {
        changed();
        // The id is cleared first because this task has now run: from here on startTask_ must read
        // as no start pending, or canStart and setActiveDisk would go on refusing.
        startTask_.reset();
        beginRecording();
    });
    narrate("starts recording " + quoted(clip) + " in " + std::to_string(settings_.recordDelayMs) + " ms");
}

void SimulatedDeck::onTransportCommand(const std::string& value) {
    if (value != hyperdeck::stopCommand) {
        narrate("ignores " + quoted(value) + " in the transport slot: only " + quoted(hyperdeck::stopCommand) +
                " is a command there");
        return;
    }
    // A stop during the delay goes through both halves. In preview, 100 ms into a 200 ms start, it
    // cancels the task and then still moves preview to stopped. No clip is counted, since the
    // count rises only in beginRecording.
    if (startTask_) {
        cancel(startTask_);
        narrate("stop: abandons the start of " + quoted(pendingClip_));
    }
    if (transport_ == Transport::record) {
        narrate("stops recording " + quoted(clipName_));
        endRecording(Transport::stopped);
    } else {
        narrate(std::string("stop: ") + hyperdeck::text(transport_) + " -> stopped");
        setTransport(Transport::stopped);
    }
}

// Reached from the start task after the delay, or directly from operate without one. In both cases
// pendingClip_ must be set beforehand. A start that fails here leaves clipName_ and clipCount_
// untouched.
void SimulatedDeck::beginRecording() {
    // Conditions may have changed during the delay.
    if (!inputVideo_) {
        setTransport(Transport::preview);
        narrate("no input video: does not record " + quoted(pendingClip_));
        return;
    }
    const int diskNumber = recordableDisk();
    if (diskNumber == 0) {
        narrate("no disk with record time: does not record " + quoted(pendingClip_));
        return;
    }
    // The active disk may have no time left while the other has some; the deck then moves over for
    // good, and does not return to the first disk when the recording ends.
    if (diskNumber != activeDisk_) {
        activeDisk_ = diskNumber;
        publishSlot(hyperdeck::activeDiskSlot, std::to_string(activeDisk_));
    }
    clipName_ = pendingClip_;
    ++clipCount_;
    publishSlot(hyperdeck::recordSlot, clipName_);
    publishSlot(hyperdeck::clipCountSlot, std::to_string(clipCount_));
    // The transport goes out after disk, clip name and count, so a script that reacts to "record"
    // finds the details of the new clip already in place.
    setTransport(Transport::record);
    scheduleCountdown();
    narrate("records " + quoted(clipName_) + " on disk " + std::to_string(activeDisk_) + " (" +
            std::to_string(disk(activeDisk_).seconds) + " s left)");
}

void SimulatedDeck::endRecording(Transport next) {
    // Without this the pending tick would live on into the next recording's first second.
    cancel(countdownTask_);
    setTransport(next);
}

// Cancelling first keeps a single countdown alive, also when diskFull is called from setRemaining
// while a tick is still pending. The new disk then gets a full second before its first decrement.
void SimulatedDeck::scheduleCountdown() {
    cancel(countdownTask_);
    countdownTask_ = host_.scheduleAfter(1000, [this] {
        changed();
        countdownTask_.reset();
        countdownTick();
    });
}

// One second of recording. A disk with 2 s goes to 1 and schedules again; the next tick takes it
// to 0 and calls diskFull in that same tick, so the last second is not followed by an empty one.
void SimulatedDeck::countdownTick() {
    if (transport_ != Transport::record) return;
    Disk& current = disk(activeDisk_);
    if (current.seconds > 0) {
        --current.seconds;
        publishDisk(activeDisk_);
    }
    if (current.seconds == 0) {
        diskFull();
    } else {
        scheduleCountdown();
    }
}

// Called when the active disk reaches 0 during a recording, by the countdown or by setRemaining.
// With disk 1 full, disk 2 usable and 3 clips, it ends with disk 2 active and 4 clips. The
// transport stays at record throughout and clipName_ keeps its value, so neither slot changes.
void SimulatedDeck::diskFull() {
    const int full = activeDisk_;
    const int other = full == 1 ? 2 : 1;
    if (usable(other)) {
        // As a deck with two slots does: the recording goes on, as a new clip
        // on the other disk.
        activeDisk_ = other;
        ++clipCount_;
        publishSlot(hyperdeck::activeDiskSlot, std::to_string(activeDisk_));
        publishSlot(hyperdeck::clipCountSlot, std::to_string(clipCount_));
        scheduleCountdown();
        narrate("disk " + std::to_string(full) + " full: recording goes on as a new clip on disk " +
                std::to_string(other));
    } else {
        narrate("disk " + std::to_string(full) + " full: recording of " + quoted(clipName_) + " stops");
        endRecording(Transport::stopped);
    }
}

void SimulatedDeck::changeConnection(const std::string& text) {
    const bool wasUp = linkUp();
    connectionText_ = text;
    // The flag must be set before anything is published, because publishSlot asks linkUp(). Once
    // it is down, the connection slot is the one that still gets through, which is how the new
    // text reaches the scripts. From "connected" to "CONNECTED" the link stays up and just the
    // text is published.
    linkUp_ = equalsIgnoringCase(connectionText_, hyperdeck::text(Connection::connected));
    if (!wasUp && linkUp()) {
        // Back in touch with the deck: whatever it did meanwhile shows now.
        publishAll();
    } else {
        publishSlot(hyperdeck::connectionSlot, connectionText_);
    }
}

FaultAnswer SimulatedDeck::disconnect() {
    changed();
    // A reconnection under way is dropped before the early return below; otherwise its task would
    // bring the link up again after this disconnect.
    cancel(reconnectTask_);
    if (connectionText_ == hyperdeck::text(Connection::disconnected)) return FaultAnswer::done();
    changeConnection(hyperdeck::text(Connection::disconnected));
    narrate("loses the link to the deck: disconnected");
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::reconnect() {
    changed();
    // A second call during the wait does not restart the timer. The text "reconnecting" alone does
    // not count as a reconnection: if setConnectionText put it there, no task is pending and this
    // starts one.
    if (linkUp() || reconnectTask_) return FaultAnswer::done();
    changeConnection(hyperdeck::text(Connection::reconnecting));
    narrate("reconnecting to the deck");
    reconnectTask_ = host_.scheduleAfter(settings_.reconnectDelayMs, [this] {
        changed();
        reconnectTask_.reset();
        changeConnection(hyperdeck::text(Connection::connected));
        narrate("connected to the deck again");
    });
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::setConnectionText(const std::string& text) {
    changed();
    cancel(reconnectTask_);
    changeConnection(text);
    narrate("connection " + quoted(text));
    return FaultAnswer::done();
}

// The seconds belong to the medium and survive an eject. A disk with 600 s shows 0 while it is out
// and 600 again once mounted.
FaultAnswer SimulatedDeck::setMedia(int diskNumber, Media state) {
    changed();
    checkDisk(diskNumber);
    Disk& medium = disk(diskNumber);
    if (medium.media == state) return FaultAnswer::done();
    medium.media = state;
    publishDisk(diskNumber);
    narrate("disk " + std::to_string(diskNumber) + " " + hyperdeck::text(state));
    // Losing the disk being recorded on ends the recording even if the other disk is usable; going
    // over to the other disk happens only when a disk runs full.
    if (state != Media::mounted && transport_ == Transport::record && diskNumber == activeDisk_) {
        narrate("the disk being recorded on is gone: recording of " + quoted(clipName_) + " stops");
        endRecording(Transport::stopped);
    }
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::setRemaining(int diskNumber, int64_t seconds) {
    changed();
    checkDisk(diskNumber);
    // Checked before the model is touched, so a negative value throws with the old time still in
    // place.
    checkNotNegative(seconds, "the record time");
    disk(diskNumber).seconds = seconds;
    publishDisk(diskNumber);
    narrate("disk " + std::to_string(diskNumber) + " has " + std::to_string(seconds) + " s of record time");
    // While recording, a new time above 0 needs no new timer, because the running countdown reads
    // the seconds at its next tick. Zero is handled at once, without waiting for that tick.
    if (seconds == 0 && transport_ == Transport::record && diskNumber == activeDisk_) diskFull();
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::setActiveDisk(int diskNumber) {
    changed();
    checkDisk(diskNumber);
    // A pending start counts as recording here. The disk is not tested for being usable: choosing
    // an empty one is accepted, and the next record then falls back to the other disk through
    // recordableDisk.
    if (transport_ == Transport::record || startTask_) {
        narrate("recording: refuses to change the active disk");
        return FaultAnswer::refused("the recorder refuses another active disk while it records");
    }
    activeDisk_ = diskNumber;
    publishSlot(hyperdeck::activeDiskSlot, std::to_string(activeDisk_));
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::setInputVideo(bool present) {
    changed();
    if (inputVideo_ == present) return FaultAnswer::done();
    inputVideo_ = present;
    narrate(present ? "input video back" : "no input video");
    if (present) return FaultAnswer::done();
    // The pending start is abandoned first, so that it cannot fire after the deck has dropped into
    // preview. States other than record and stopped are left as they are.
    if (startTask_) {
        cancel(startTask_);
        narrate("abandons the start of " + quoted(pendingClip_));
    }
    if (transport_ == Transport::record) {
        narrate("recording of " + quoted(clipName_) + " stops: no input video");
        endRecording(Transport::preview);
    } else if (transport_ == Transport::stopped) {
        setTransport(Transport::preview);
    }
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::setAnswering(bool answering) {
    changed();
    if (answering_ == answering) return FaultAnswer::done();
    answering_ = answering;
    narrate(answering ? "answers commands again" : "stops answering commands");
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::loseControl() {
    changed();
    control_.lose([this](const std::string& line) { narrate(line); });
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::regainControl() {
    changed();
    if (control_.regain([this](const std::string& line) { narrate(line); })) publishAll();
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::operate(Transport state) {
    changed();
    // Counted before anything is decided, so refused actions count too.
    ++operatorActions_;
    if (state == Transport::record) {
        const FaultAnswer notStarted = FaultAnswer::refused("the recorder refuses the operator's record");
        // The number follows the count of all clips, including those named by commands: after 4
        // clips of any name the operator's next one is "Clip0005".
        const std::string clip = deckClipName(clipCount_ + 1);
        narrate("front panel: record");
        if (!canStart(clip)) return notStarted;
        // No delay applies at the front panel, so the pending name is set and beginRecording runs
        // in this same call; the transport then tells whether it started.
        pendingClip_ = clip;
        beginRecording();
        return transport_ == Transport::record ? FaultAnswer::done() : notStarted;
    }
    narrate(std::string("front panel: ") + hyperdeck::text(state));
    if (startTask_) {
        cancel(startTask_);
        narrate("abandons the start of " + quoted(pendingClip_));
    }
    if (transport_ == Transport::record) {
        // endRecording rather than setTransport, so that the countdown stops as well, whichever
        // state comes next.
        endRecording(state);
    } else {
        setTransport(state);
    }
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::setTransportText(const std::string& text) {
    changed();
    if (const std::optional<Transport> state = hyperdeck::transportFromText(text)) {
        // A text, not an operator: a deck that does not start is no refusal.
        operate(*state);
        return FaultAnswer::done();
    }
    narrate("transport " + quoted(text) + ", a text of its own");
    // Goes round publishSlot, so the text is published even if the slot already holds it. As
    // transport_ is unchanged, the slot now disagrees with the model, and the next setTransport or
    // publishAll that gets through puts the model's text back.
    if (publishing() && linkUp()) host_.publish(device_, slot(hyperdeck::transportSlot), text);
    return FaultAnswer::done();
}

FaultAnswer SimulatedDeck::setRecordDelay(int64_t ms) {
    changed();
    checkNotNegative(ms, "the record delay");
    settings_.recordDelayMs = ms;
    return FaultAnswer::done();
}

Media SimulatedDeck::media(int diskNumber) const {
    checkDisk(diskNumber);
    return disk(diskNumber).media;
}

int64_t SimulatedDeck::remaining(int diskNumber) const {
    checkDisk(diskNumber);
    return disk(diskNumber).seconds;
}

// Reads the model directly, so it shows what the deck is doing even while nothing is published,
// and the seconds of a disk that is not mounted are the medium's own rather than the 0 in its
// slot.
std::string SimulatedDeck::summary() const {
    std::string text = name() + ": " + connectionText_ + ", " + hyperdeck::text(transport_);
    if (transport_ == Transport::record) text += " " + quoted(clipName_);
    text += " on disk " + std::to_string(activeDisk_) + ";";
    for (int number : {1, 2}) {
        text += std::string(number == 1 ? " disk 1 " : ", disk 2 ") + hyperdeck::text(disk(number).media) + " " +
                std::to_string(disk(number).seconds) + " s";
    }
    text += "; " + std::to_string(clipCount_) + (clipCount_ == 1 ? " clip" : " clips");
    if (startTask_) text += "; starting " + quoted(pendingClip_);
    if (!inputVideo_) text += "; no input video";
    if (!answering_) text += "; not answering commands";
    if (!inControl()) text += "; infodriver internal";
    return text;
}

bool SimulatedDeck::usable(int diskNumber) const {
    const Disk& medium = disk(diskNumber);
    return medium.media == Media::mounted && medium.seconds > 0;
}

// The active disk is preferred. With disk 1 active at 0 s and disk 2 mounted with 60 s the answer
// is 2; if neither is usable it is 0.
int SimulatedDeck::recordableDisk() const {
    const int other = activeDisk_ == 1 ? 2 : 1;
    if (usable(activeDisk_)) return activeDisk_;
    if (usable(other)) return other;
    return 0;
}

// Keeps the rule the rest relies on: a task id is set exactly while that task is still to run. The
// tasks clear their own id when they fire, so a finished one is not cancelled here.
void SimulatedDeck::cancel(std::optional<Host::TaskId>& task) {
    if (!task) return;
    host_.cancel(*task);
    task.reset();
}

void SimulatedDeck::setTransport(Transport state) {
    transport_ = state;
    // Speed first, so that whoever reacts to the transport sees both.
    publishSlot(hyperdeck::speedSlot, std::to_string(hyperdeck::speedPercent(state)));
    publishSlot(hyperdeck::transportSlot, hyperdeck::text(state));
}

// Calling this at any time is cheap, as publishSlot skips the slots that already hold the right
// value. The order matters in the same way as in setTransport: speed goes before transport.
void SimulatedDeck::publishAll() {
    publishSlot(hyperdeck::connectionSlot, connectionText_);
    publishSlot(hyperdeck::speedSlot, std::to_string(hyperdeck::speedPercent(transport_)));
    publishSlot(hyperdeck::transportSlot, hyperdeck::text(transport_));
    publishSlot(hyperdeck::recordSlot, clipName_);
    publishSlot(hyperdeck::fileFormatSlot, settings_.fileFormat);
    publishSlot(hyperdeck::activeDiskSlot, std::to_string(activeDisk_));
    publishDisk(1);
    publishDisk(2);
    publishSlot(hyperdeck::clipCountSlot, std::to_string(clipCount_));
}

void SimulatedDeck::publishDisk(int diskNumber) {
    const Disk& medium = disk(diskNumber);
    publishSlot(hyperdeck::mediaSlot(diskNumber), hyperdeck::text(medium.media));
    // A slot without a mounted disk has no record time to offer.
    publishSlot(hyperdeck::remainingSlot(diskNumber),
                std::to_string(medium.media == Media::mounted ? medium.seconds : 0));
}

void SimulatedDeck::publishSlot(int32_t relative, const std::string& value) {
    if (!publishing()) return;
    // The connection slot is the driver's own report about the link, so it is exempt; everything
    // else describes the deck, which cannot be seen while the link is down.
    if (!linkUp() && relative != hyperdeck::connectionSlot) return;
    const int32_t absolute = slot(relative);
    // Compared with what the host holds now rather than with a copy of the last value sent,
    // because scripts can change the slots while the device is internal. After control returns,
    // those are corrected too.
    if (host_.slotValue(device_, absolute) == value) return;
    host_.publish(device_, absolute, value);
}

bool SimulatedDeck::publishing() const { return control_.inControl(); }

void SimulatedDeck::narrate(const std::string& line) const {
    if (narrator_) narrator_(name() + ": " + line);
}

std::string SimulatedDeck::name() const {
    // Offset 0 is left out: device 101 gives "HyperDeck 101", with offset 100 it gives "HyperDeck
    // 101+100".
    std::string text = "HyperDeck " + std::to_string(device_);
    if (offset_ != 0) text += "+" + std::to_string(offset_);
    return text;
}

void SimulatedDeck::checkDisk(int diskNumber) {
    // Must come before disk(), which takes any number other than 1 as disk 2, so a 3 would
    // otherwise quietly change the second disk.
    if (diskNumber != 1 && diskNumber != 2) {
        throw std::invalid_argument("a HyperDeck has disks 1 and 2, not " + std::to_string(diskNumber));
    }
}

}  // namespace panelhost
