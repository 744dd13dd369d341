#include "panelhost/hyperdeck_emulator/deck_model.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace panelhost {
namespace deckemu {
namespace {

constexpr const char* videoFormat = "1080i50";

// "HH:MM:SS:FF"; the emulated timeline moves in whole seconds.
std::string timecode(int64_t seconds) {
    seconds %= 24 * 3600;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:00", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

const char* yesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

const char* text(Transport transport) {
    switch (transport) {
        case Transport::preview: return "preview";
        case Transport::stopped: return "stopped";
        case Transport::play: return "play";
        case Transport::record: return "record";
    }
    return "stopped";
}

DeckModel::DeckModel(int slotCount) {
    if (slotCount < 1 || slotCount > maxSlotCount) {
        throw std::invalid_argument("a deck has 1 to " + std::to_string(maxSlotCount) + " slots, not " +
                                    std::to_string(slotCount));
    }
    slots_.resize(static_cast<std::size_t>(slotCount));
    for (int id = 1; id <= slotCount; ++id) {
        Slot& slot = slots_[static_cast<std::size_t>(id - 1)];
        slot.volumeName = "Media " + std::to_string(id);
        slot.recordingTime = std::max(1, 5 - id) * int64_t{3600};
    }
    configuration_ = {
        {"video input", "SDI"},
        {"audio input", "embedded"},
        {"file format", "QuickTimeProResHQ"},
        {"audio codec", "PCM"},
        {"timecode input", "embedded"},
        {"record trigger", "none"},
    };
}

void DeckModel::notify(Notification::Kind kind, Parameters parameters) {
    if (listener_) listener_(Notification{kind, std::move(parameters)});
}

void DeckModel::setTransport(Transport transport, int speed) {
    if (transport == transport_ && speed == speed_) return;
    transport_ = transport;
    speed_ = speed;
    notifyTransport();
}

Reply DeckModel::record(std::optional<std::string> name) {
    if (faults_.noDisk || activeSlot_ == 0) return Reply{105, "no disk", {}};
    Slot& slot = slotRef(activeSlot_);
    if (faults_.diskFull || slot.recordingTime <= 0) return Reply{104, "disk full", {}};
    if (faults_.noInput) return Reply{110, "no input", {}};
    if (name && name->empty()) name.reset();
    // Decks take such a name with "ok" and then do not record.
    if (name && name->find_first_of(faults_.refusedNameChars) != std::string::npos) return Reply{};
    if (transport_ == Transport::record) return Reply{};

    char take[32];
    std::snprintf(take, sizeof take, "Take %04d", ++takesRecorded_);
    slot.clips.push_back(name ? *name : std::string(take));
    clipId_ = static_cast<int>(slot.clips.size());
    setTransport(Transport::record, 0);
    return Reply{};
}

Reply DeckModel::stop() {
    setTransport(Transport::stopped, 0);
    return Reply{};
}

Reply DeckModel::play(std::optional<int> speed) {
    if (transport_ == Transport::record) return Reply{150, "invalid state", {}};
    if (clipsCount() == 0) return Reply{107, "timeline empty", {}};
    if (clipId_ == 0) clipId_ = 1;
    setTransport(Transport::play, speed.value_or(100));
    return Reply{};
}

void DeckModel::setRemoteEnabled(bool enabled) {
    if (enabled == remoteEnabled_) return;
    remoteEnabled_ = enabled;
    notify(Notification::Kind::remote, remoteInfo());
}

void DeckModel::setRemoteOverride(bool enabled) {
    if (enabled == remoteOverride_) return;
    remoteOverride_ = enabled;
    notify(Notification::Kind::remote, remoteInfo());
}

Reply DeckModel::configure(const Parameters& settings) {
    for (const deckwire::Parameter& setting : settings) {
        if (setting.value.empty()) return Reply{102, "invalid value", {}};
    }
    for (const deckwire::Parameter& setting : settings) {
        auto known = std::find_if(configuration_.begin(), configuration_.end(),
                                  [&](const deckwire::Parameter& p) { return p.key == setting.key; });
        if (known == configuration_.end()) {
            configuration_.push_back(setting);
        } else {
            known->value = setting.value;
        }
    }
    if (!settings.empty()) notify(Notification::Kind::configuration, settings);
    return Reply{};
}

Parameters DeckModel::transportInfo() const {
    return {
        {"status", text(transport_)},
        {"speed", std::to_string(speed_)},
        {"slot id", activeSlot_ ? std::to_string(activeSlot_) : "none"},
        {"clip id", clipId_ ? std::to_string(clipId_) : "none"},
        {"single clip", "false"},
        {"display timecode", timecode(timecodeSeconds_)},
        {"timecode", timecode(timecodeSeconds_)},
        {"video format", videoFormat},
        {"loop", "false"},
        {"input video format", faults_.noInput ? "none" : videoFormat},
    };
}

Parameters DeckModel::slotInfo(int id) const {
    const Slot& s = slot(id);
    return {
        {"slot id", std::to_string(id)},
        {"status", s.mounted ? "mounted" : "empty"},
        {"volume name", s.mounted ? s.volumeName : ""},
        {"recording time", std::to_string(s.mounted ? s.recordingTime : 0)},
        {"video format", videoFormat},
    };
}

Parameters DeckModel::remoteInfo() const {
    return {{"enabled", yesNo(remoteEnabled_)}, {"override", yesNo(remoteOverride_)}};
}

Parameters DeckModel::deviceInfo() const {
    return {
        {"protocol version", protocolVersion},
        {"model", modelName},
        {"unique id", "0d0ec0e0c0de0001"},
        {"slot count", std::to_string(slotCount())},
        {"software version", "1.0"},
    };
}

Parameters DeckModel::configuration() const { return configuration_; }

int DeckModel::clipsCount() const {
    if (activeSlot_ == 0 || !slot(activeSlot_).mounted) return 0;
    return static_cast<int>(slot(activeSlot_).clips.size());
}

void DeckModel::elapse(int64_t seconds) {
    if (seconds <= 0 || transport_ == Transport::preview || transport_ == Transport::stopped) return;
    timecodeSeconds_ += seconds;
    if (transport_ != Transport::record) return;
    Slot& slot = slotRef(activeSlot_);
    slot.recordingTime = std::max<int64_t>(0, slot.recordingTime - seconds);
    notifySlot(activeSlot_);
    if (slot.recordingTime == 0) setTransport(Transport::stopped, 0);  // the card is full
}

bool DeckModel::ejectCard(int id) {
    Slot& slot = slotRef(id);
    if (!slot.mounted) return false;
    slot.mounted = false;
    // Decks announce an eject with only these two.
    notify(Notification::Kind::slot, {{"slot id", std::to_string(id)}, {"status", "empty"}});
    if (id != activeSlot_) return true;

    activeSlot_ = 0;
    for (int step = 1; step < slotCount(); ++step) {
        const int other = (id - 1 + step) % slotCount() + 1;
        if (slotRef(other).mounted) {
            activeSlot_ = other;
            break;
        }
    }
    clipId_ = 0;
    if (transport_ == Transport::record || transport_ == Transport::play) {
        transport_ = Transport::stopped;
        speed_ = 0;
    }
    notifyTransport();  // the slot moved, and a recording on it has stopped
    return true;
}

bool DeckModel::insertCard(int id) {
    Slot& slot = slotRef(id);
    if (slot.mounted) return false;
    slot.mounted = true;
    notifySlot(id);
    if (activeSlot_ == 0) {
        activeSlot_ = id;
        notifyTransport();
    }
    return true;
}

void DeckModel::setRecordingTime(int id, int64_t seconds) {
    slotRef(id).recordingTime = std::max<int64_t>(0, seconds);
    notifySlot(id);
    if (id == activeSlot_ && transport_ == Transport::record && seconds <= 0) setTransport(Transport::stopped, 0);
}

void DeckModel::setNoInput(bool noInput) {
    if (noInput == faults_.noInput) return;
    faults_.noInput = noInput;
    notifyTransport();  // its input video format changed
}

}  // namespace deckemu
}  // namespace panelhost
