#include "panelhost/explore/alphabet.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace panelhost::explore {

namespace {

using scenario::Action;

struct LetterInfo {
    const char* name;
    int64_t waitMs;  // 0: not a wait
};

// In the order of Letter.
const LetterInfo letters[alphabetSize] = {
    {"studio 0", 0},      {"studio 1", 0},      {"studio 2", 0},      {"studio 3", 0},
    {"deck record", 0},   {"deck stopped", 0},  {"deck preview", 0},  {"deck play", 0},
    {"link lost", 0},     {"link back", 0},     {"watchdog fail", 0}, {"watchdog clear", 0},
    {"wait 50ms", 50},    {"wait 300ms", 300},  {"wait 2.1s", 2100},  {"wait 3.2s", 3200},
    {"wait 11s", 11000},  {"new instance", 0},
};

const LetterInfo& infoOf(Letter letter) { return letters[static_cast<size_t>(letter)]; }

Action fault(const std::string& name, std::vector<FaultValue> values = {}) {
    Action action;
    action.kind = Action::Kind::fault;
    action.fault = scenario::Fault::make(name, std::move(values));
    return action;
}

}  // namespace

const std::vector<Letter>& alphabet() {
    static const std::vector<Letter> all = [] {
        std::vector<Letter> letters;
        for (size_t i = 0; i < alphabetSize; ++i) letters.push_back(static_cast<Letter>(i));
        return letters;
    }();
    return all;
}

std::string letterName(Letter letter) { return infoOf(letter).name; }

std::string sequenceText(const Sequence& sequence) {
    if (sequence.empty()) return "(nothing)";
    std::string text;
    for (const Letter letter : sequence) text += (text.empty() ? "" : ", ") + letterName(letter);
    return text;
}

std::optional<Letter> letterNamed(const std::string& name) {
    for (const Letter letter : alphabet()) {
        if (name == infoOf(letter).name) return letter;
    }
    return std::nullopt;
}

std::optional<int64_t> waitMs(Letter letter) {
    const int64_t ms = infoOf(letter).waitMs;
    return ms > 0 ? std::optional<int64_t>(ms) : std::nullopt;
}

Action actionOf(Letter letter, const std::string& otherComposite) {
    Action action;
    switch (letter) {
        case Letter::studio0:
        case Letter::studio1:
        case Letter::studio2:
        case Letter::studio3:
            action.kind = Action::Kind::studio;
            action.text = std::to_string(static_cast<int>(letter) - static_cast<int>(Letter::studio0));
            return action;
        // A transport text of a state the deck knows is operated, as an
        // operator's would be, but never refused: a deck that cannot start
        // recording then simply does not.
        case Letter::deckRecord: return fault("transport", {{0, "record"}});
        case Letter::deckStopped: return fault("transport", {{0, "stopped"}});
        case Letter::deckPreview: return fault("transport", {{0, "preview"}});
        case Letter::deckPlay: return fault("transport", {{0, "play"}});
        case Letter::linkLost: return fault("disconnect");
        case Letter::linkBack: return fault("reconnect");
        case Letter::watchdogFail: return fault("lose-control");
        case Letter::watchdogClear: return fault("regain-control");
        case Letter::newInstance:
            action.kind = Action::Kind::message;
            action.text = "instance=" + otherComposite;
            return action;
        case Letter::wait50ms:
        case Letter::wait300ms:
        case Letter::wait2100ms:
        case Letter::wait3200ms:
        case Letter::wait11s: break;
    }
    throw std::invalid_argument(letterName(letter) + " is a wait, not an action");
}

}  // namespace panelhost::explore
