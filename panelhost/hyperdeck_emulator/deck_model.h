// The emulated deck's state: transport, one to five slots with media,
// clips, remote control, configuration, and the faults that change how it
// answers. No
// sockets and no clock: the server calls it and passes time in by elapse(),
// so that tests can drive it at any pace.
//
// Every change a connected client could be told of is handed to the
// listener as a notification (kind and parameters, ready for a 5xx message);
// the server decides who gets it.
#ifndef PANELHOST_HYPERDECK_EMULATOR_DECK_MODEL_H
#define PANELHOST_HYPERDECK_EMULATOR_DECK_MODEL_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panelhost/hyperdeck/message.h"

namespace panelhost {
namespace deckemu {

using deckwire::Parameters;

constexpr int maxSlotCount = 5;  // as the larger decks have (two cards, an SSD, USB, network)
constexpr const char* protocolVersion = "1.11";
constexpr const char* modelName = "Deckcue Bench Recorder";

enum class Transport { preview, stopped, play, record };
const char* text(Transport transport);

// The characters `fault name-chars on` refuses when given none.
constexpr const char* defaultRefusedNameChars = "/\\:*?\"<>|";

struct Faults {
    bool rejectSecondClient = false;  // a second client gets 120 and is closed
    bool diskFull = false;            // record answers 104
    bool noDisk = false;              // record answers 105
    bool noInput = false;             // record answers 110; set it through DeckModel::setNoInput
    bool silent = false;              // reads, acts on nothing, answers nothing
    bool notificationsLost = false;   // no 508 transport notification reaches anyone
    std::string refusedNameChars;     // a clip name with any of them: 200 ok, nothing recorded
};

// A reply to a command: a code, its text, and parameters for the 2xx that carry them.
struct Reply {
    int code = 200;
    std::string text = "ok";
    std::optional<Parameters> parameters;  // set: "NNN text:" and lines
};

struct Notification {
    enum class Kind { transport, slot, remote, configuration };
    Kind kind;
    Parameters parameters;
};

class DeckModel {
public:
    struct Slot {
        bool mounted = true;
        std::string volumeName;
        int64_t recordingTime = 0;  // seconds of record time left
        std::vector<std::string> clips;
    };

    // Slots 1 to `slotCount` (1 to maxSlotCount; std::invalid_argument
    // otherwise), each with a card: "Media N", 4, 3, 2, 1 and 1 hours of
    // record time.
    explicit DeckModel(int slotCount = 2);

    void setListener(std::function<void(const Notification&)> listener) { listener_ = std::move(listener); }

    // ---- What commands do (the session has checked remote control) --------
    Reply record(std::optional<std::string> name);
    Reply stop();
    Reply play(std::optional<int> speed);
    // Remote control on or off, as the deck's own switch or `remote: enable:`.
    void setRemoteEnabled(bool enabled);
    void setRemoteOverride(bool enabled);
    // Keys and values of `configuration: ...`; 102 for an empty value.
    Reply configure(const Parameters& settings);

    // ---- Queries: the parameters of the 2xx replies ------------------------
    Parameters transportInfo() const;
    Parameters slotInfo(int slot) const;  // 1 ... slotCount()
    Parameters remoteInfo() const;
    Parameters deviceInfo() const;
    Parameters configuration() const;
    int clipsCount() const;  // on the active slot

    // ---- Time and the world around the deck --------------------------------
    // Seconds pass: while recording, the active slot's record time counts
    // down (a slot notification each time), and recording stops when it
    // reaches 0.
    void elapse(int64_t seconds);
    // The card leaves the slot: the slot reads empty (a partial slot
    // notification, without record time); a recording on it stops and the
    // next slot that holds a card (counting on from it) becomes the active one.
    bool ejectCard(int slot);
    bool insertCard(int slot);
    void setRecordingTime(int slot, int64_t seconds);
    // The input loses or regains its video: record answers 110 while it is
    // gone, and transport info shows no input video format.
    void setNoInput(bool noInput);

    Faults& faults() { return faults_; }
    const Faults& faults() const { return faults_; }
    Transport transport() const { return transport_; }
    int activeSlot() const { return activeSlot_; }  // 0: none
    int slotCount() const { return static_cast<int>(slots_.size()); }
    bool remoteEnabled() const { return remoteEnabled_; }
    const Slot& slot(int id) const { return slots_.at(static_cast<std::size_t>(id - 1)); }

private:
    Slot& slotRef(int id) { return slots_.at(static_cast<std::size_t>(id - 1)); }
    void setTransport(Transport transport, int speed);
    void notify(Notification::Kind kind, Parameters parameters);
    void notifyTransport() { notify(Notification::Kind::transport, transportInfo()); }
    void notifySlot(int slot) { notify(Notification::Kind::slot, slotInfo(slot)); }

    std::function<void(const Notification&)> listener_;
    Faults faults_;
    Transport transport_ = Transport::preview;
    int speed_ = 0;
    int activeSlot_ = 1;
    int clipId_ = 0;               // 0: none (1-based on the active slot)
    int64_t timecodeSeconds_ = 0;  // where the timeline is
    std::vector<Slot> slots_;
    int takesRecorded_ = 0;        // names the clips recorded without a name
    bool remoteEnabled_ = true;
    bool remoteOverride_ = false;
    Parameters configuration_;
};

}  // namespace deckemu
}  // namespace panelhost

#endif
