#include "panelhost/facility/deck_state.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace panelhost {

using deckwire::findParameter;
using deckwire::Parameters;

namespace {

constexpr const char* kMounted = "mounted";

// A slot number a message names ("slot id", or "active slot" as some decks
// send instead); nullopt when it names none or one past the deck's slots.
std::optional<int> readSlotNumber(const std::string& text) {
    const std::optional<int64_t> number = readDeckInteger(text);
    if (!number || *number < 1 || *number > kMostDeckSlots) return std::nullopt;
    return static_cast<int>(*number);
}

const std::string* namedSlotText(const Parameters& parameters) {
    const std::string* value = findParameter(parameters, "slot id");
    return value ? value : findParameter(parameters, "active slot");
}

void askAbout(DeckFollowUps& followUps, int slot) {
    if (std::find(followUps.slotInfo.begin(), followUps.slotInfo.end(), slot) == followUps.slotInfo.end()) {
        followUps.slotInfo.push_back(slot);
    }
}

}  // namespace

std::string readableDeckText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += ' ';
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            out += ' ';  // U+0080 to U+009F, the C1 controls, in UTF-8
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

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

DeckState::DeckState(int firstShown, int secondShown) : chosen_{firstShown, secondShown}, slots_(kMostDeckSlots) {
    for (int slot : chosen_) {
        if (slot < 1 || slot > kMostDeckSlots) {
            throw std::invalid_argument("a deck's slots are 1 to " + std::to_string(kMostDeckSlots) + ", not " +
                                        std::to_string(slot));
        }
    }
    if (firstShown == secondShown) {
        throw std::invalid_argument("disk 1 and disk 2 show two different slots, not slot " +
                                    std::to_string(firstShown) + " twice");
    }
}

DeckState::Disk* DeckState::slotRef(int number) {
    if (number < 1 || number > kMostDeckSlots) return nullptr;
    return &slots_[static_cast<std::size_t>(number - 1)];
}

const DeckState::Disk& DeckState::slot(int number) const {
    static const Disk unknown;
    if (number < 1 || number > kMostDeckSlots) return unknown;
    return slots_[static_cast<std::size_t>(number - 1)];
}

DeckFollowUps DeckState::mergeTransport(const Parameters& parameters) {
    DeckFollowUps followUps;
    const bool wasRecording = recording();
    const bool known = status_.has_value();
    if (const std::string* status = findParameter(parameters, "status")) {
        status_ = readableDeckText(*status);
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
    if (const std::string* named = namedSlotText(parameters)) {
        if (*named == "none") {
            activeSlot_.reset();
        } else if (const std::optional<int> number = readSlotNumber(*named)) {
            activeSlot_ = number;
        }
    }
    if (activeSlot_) {
        const Disk& active = slot(*activeSlot_);
        // An active slot never described, or one recorded on while not known mounted.
        if (!active.status || (recording() && *active.status != kMounted)) askAbout(followUps, *activeSlot_);
    }
    // A recording begun or ended changes the clip list.
    if (known && wasRecording != recording()) followUps.clipCount = true;
    return followUps;
}

DeckFollowUps DeckState::mergeSlot(const Parameters& parameters, std::optional<int> askedSlot) {
    DeckFollowUps followUps;
    std::optional<int> number;
    if (const std::string* named = namedSlotText(parameters)) {
        number = readSlotNumber(*named);  // a slot number that is none of the deck's: nothing
    } else if (askedSlot) {
        number = askedSlot;
    } else {
        number = activeSlot_;
    }
    Disk* medium = number ? slotRef(*number) : nullptr;
    if (medium == nullptr) return followUps;
    if (const std::string* status = findParameter(parameters, "status")) {
        const std::string text = readableDeckText(*status);
        if (medium->status && *medium->status != text) followUps.clipCount = true;
        medium->status = text;
        // Whatever time it had belongs to a card that is gone.
        if (text != kMounted) medium->recordingTime.reset();
    }
    if (const std::string* time = findParameter(parameters, "recording time")) {
        const std::optional<int64_t> seconds = readDeckInteger(*time);
        if (seconds && *seconds >= 0 && medium->status && *medium->status == kMounted) medium->recordingTime = seconds;
    }
    if (medium->status && *medium->status == kMounted && !medium->recordingTime) askAbout(followUps, *number);
    return followUps;
}

void DeckState::mergeClipCount(const Parameters& parameters) {
    if (const std::string* count = findParameter(parameters, "clip count")) {
        const std::optional<int64_t> value = readDeckInteger(*count);
        if (value && *value >= 0 && *value <= std::numeric_limits<int>::max()) clipCount_ = static_cast<int>(*value);
    }
}

void DeckState::mergeConfiguration(const Parameters& parameters) {
    if (const std::string* format = findParameter(parameters, "file format")) fileFormat_ = readableDeckText(*format);
}

bool DeckState::mergeRemote(const Parameters& parameters) {
    const std::string* enabled = findParameter(parameters, "enabled");
    if (!enabled) return false;
    const std::optional<bool> flag = readDeckFlag(*enabled);
    return flag && setRemoteEnabled(*flag);
}

bool DeckState::setRemoteEnabled(bool enabled) {
    if (remoteEnabled_ == enabled) return false;
    remoteEnabled_ = enabled;
    return true;
}

void DeckState::mergeGreeting(const Parameters& parameters) {
    if (const std::string* version = findParameter(parameters, "protocol version")) {
        protocolVersion_ = readableDeckText(*version);
    }
    if (const std::string* model = findParameter(parameters, "model")) model_ = readableDeckText(*model);
}

void DeckState::mergeDeviceInfo(const Parameters& parameters) {
    if (const std::string* count = findParameter(parameters, "slot count")) {
        if (const std::optional<int> number = readSlotNumber(*count)) slotCount_ = number;
    }
    mergeGreeting(parameters);  // it names the protocol version and the model too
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

std::optional<int> DeckState::activeOutsideChosen() const {
    if (!activeSlot_ || *activeSlot_ == chosen_[0] || *activeSlot_ == chosen_[1]) return std::nullopt;
    return activeSlot_;
}

int DeckState::shownSlot(int disk) const {
    if (disk == 2) {
        if (const std::optional<int> outside = activeOutsideChosen()) return *outside;
    }
    return chosenSlot(disk);
}

std::optional<int> DeckState::activeDisk() const {
    if (!activeSlot_) return std::nullopt;
    if (*activeSlot_ == shownSlot(1)) return 1;
    if (*activeSlot_ == shownSlot(2)) return 2;
    return std::nullopt;
}

std::optional<std::string> DeckState::mediaText(int disk) const {
    const int number = shownSlot(disk);
    const Disk& medium = slot(number);
    // Whatever an older message said, a deck that records on it has media there.
    if (recording() && activeSlot_ == number) return std::string(kMounted);
    return medium.status;
}

std::optional<std::string> DeckState::remainingText(int disk) const {
    const int number = shownSlot(disk);
    const Disk& medium = slot(number);
    const std::optional<std::string> media = mediaText(disk);
    if (!media) return std::nullopt;
    const bool mounted = medium.status && *medium.status == kMounted;
    return std::to_string(mounted ? medium.recordingTime.value_or(0) : 0);
}

std::optional<std::string> DeckState::slotText(int32_t relative) const {
    using namespace hyperdeck;
    switch (relative) {
    case speedSlot:
        if (speed_) return std::to_string(*speed_);
        return std::nullopt;
    case transportSlot: return transportText();
    case fileFormatSlot: return fileFormat_;
    case activeDiskSlot:
        if (const std::optional<int> disk = activeDisk()) return std::to_string(*disk);
        return std::nullopt;
    case disk1MediaSlot: return mediaText(1);
    case disk1RemainingSlot: return remainingText(1);
    case disk2MediaSlot: return mediaText(2);
    case disk2RemainingSlot: return remainingText(2);
    case clipCountSlot:
        if (clipCount_) return std::to_string(*clipCount_);
        return std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace panelhost
