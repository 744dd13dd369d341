#include "panelhost/facility/deck_state.h"

#include <limits>

namespace panelhost {

using deckwire::findParameter;
using deckwire::Parameters;

namespace {

constexpr const char* kMounted = "mounted";

// The disk a message names: "slot id", or "active slot" as some decks send
// instead. Only 1 and 2 are disks of the slot map.
std::optional<int> namedDisk(const Parameters& parameters) {
    const std::string* value = findParameter(parameters, "slot id");
    if (!value) value = findParameter(parameters, "active slot");
    if (!value) return std::nullopt;
    const std::optional<int64_t> number = readDeckInteger(*value);
    if (!number || (*number != 1 && *number != 2)) return std::nullopt;
    return static_cast<int>(*number);
}

}  // namespace

std::optional<int64_t> readDeckInteger(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<bool> readDeckFlag(const std::string& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::string publishedTransport(const std::string& status, int speed, bool loop) {
    if (status == "play") return loop ? hyperdeck::text(hyperdeck::Transport::playLoop) : "play";
    if (status == "jog") return "play";
    if (status == "shuttle") {
        if (speed > 0) return "forward";
        if (speed < 0) return "rewind";
        return "play";
    }
    // preview, stopped, record, forward, rewind are the automatic's own texts;
    // anything else goes out as the deck said it.
    return status;
}

DeckFollowUps DeckState::mergeTransport(const Parameters& parameters) {
    DeckFollowUps followUps;
    const std::optional<std::string> before = status_;
    if (const std::string* status = findParameter(parameters, "status")) {
        status_ = *status;
        // A status without its speed may leave a stale one beside it.
        if (!findParameter(parameters, "speed")) followUps.transportInfo = true;
    }
    if (const std::string* speed = findParameter(parameters, "speed")) {
        const std::optional<int64_t> value = readDeckInteger(*speed);
        if (value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max()) {
            speed_ = static_cast<int>(*value);
        }
    }
    if (const std::string* loop = findParameter(parameters, "loop")) {
        if (const std::optional<bool> flag = readDeckFlag(*loop)) loop_ = *flag;
    }
    if (const std::optional<int> disk = namedDisk(parameters)) activeDisk_ = disk;
    // A recording begun or ended changes the clip list.
    const bool wasRecording = before && *before == "record";
    const bool recording = status_ && *status_ == "record";
    if (before && wasRecording != recording) followUps.clipCount = true;
    return followUps;
}

DeckFollowUps DeckState::mergeSlot(const Parameters& parameters, std::optional<int> askedDisk) {
    DeckFollowUps followUps;
    std::optional<int> number;
    if (findParameter(parameters, "slot id") || findParameter(parameters, "active slot")) {
        number = namedDisk(parameters);  // a slot of its own that is no disk of ours: nothing
    } else if (askedDisk && (*askedDisk == 1 || *askedDisk == 2)) {
        number = askedDisk;
    } else {
        number = activeDisk_;
    }
    if (!number) return followUps;
    Disk& medium = disk(*number);
    if (const std::string* status = findParameter(parameters, "status")) {
        if (medium.status && *medium.status != *status) followUps.clipCount = true;
        medium.status = *status;
        // Whatever time it had belongs to a card that is gone.
        if (*status != kMounted) medium.recordingTime.reset();
    }
    if (const std::string* time = findParameter(parameters, "recording time")) {
        const std::optional<int64_t> seconds = readDeckInteger(*time);
        if (seconds && *seconds >= 0 && medium.status && *medium.status == kMounted) medium.recordingTime = seconds;
    }
    if (medium.status && *medium.status == kMounted && !medium.recordingTime) {
        followUps.slotInfo[*number - 1] = true;
    }
    return followUps;
}

void DeckState::mergeClipCount(const Parameters& parameters) {
    if (const std::string* count = findParameter(parameters, "clip count")) {
        const std::optional<int64_t> value = readDeckInteger(*count);
        if (value && *value >= 0 && *value <= std::numeric_limits<int>::max()) clipCount_ = static_cast<int>(*value);
    }
}

void DeckState::mergeConfiguration(const Parameters& parameters) {
    if (const std::string* format = findParameter(parameters, "file format")) fileFormat_ = *format;
}

bool DeckState::mergeRemote(const Parameters& parameters) {
    const std::string* enabled = findParameter(parameters, "enabled");
    if (!enabled) return false;
    const std::optional<bool> flag = readDeckFlag(*enabled);
    if (!flag || remoteEnabled_ == flag) return false;
    remoteEnabled_ = flag;
    return true;
}

void DeckState::mergeGreeting(const Parameters& parameters) {
    if (const std::string* version = findParameter(parameters, "protocol version")) protocolVersion_ = *version;
    if (const std::string* model = findParameter(parameters, "model")) model_ = *model;
}

std::optional<std::string> DeckState::transportText() const {
    if (!status_) return std::nullopt;
    return publishedTransport(*status_, speed_.value_or(0), loop_);
}

std::optional<hyperdeck::Transport> DeckState::transport() const {
    const std::optional<std::string> text = transportText();
    if (!text) return std::nullopt;
    return hyperdeck::transportFromText(*text);
}

std::optional<std::string> DeckState::slotText(int32_t relative) const {
    using namespace hyperdeck;
    const auto diskText = [this](int number, bool remaining) -> std::optional<std::string> {
        const Disk& medium = disk(number);
        if (!medium.status) return std::nullopt;
        if (!remaining) return *medium.status;
        return std::to_string(*medium.status == kMounted ? medium.recordingTime.value_or(0) : 0);
    };
    switch (relative) {
    case speedSlot:
        if (speed_) return std::to_string(*speed_);
        return std::nullopt;
    case transportSlot: return transportText();
    case fileFormatSlot: return fileFormat_;
    case activeDiskSlot:
        if (activeDisk_) return std::to_string(*activeDisk_);
        return std::nullopt;
    case disk1MediaSlot: return diskText(1, false);
    case disk1RemainingSlot: return diskText(1, true);
    case disk2MediaSlot: return diskText(2, false);
    case disk2RemainingSlot: return diskText(2, true);
    case clipCountSlot:
        if (clipCount_) return std::to_string(*clipCount_);
        return std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace panelhost
