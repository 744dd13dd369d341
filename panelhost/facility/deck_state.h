// What the real-deck driver (network_deck.h) knows of its deck, merged from
// the deck's replies and notifications, and the texts it publishes from that
// in the recorder's slot map. Pure data and parsing: no sockets, no host, no
// threads, so every merge can be checked with canned messages.
//
// Merging. A reply or notification may carry only some of its parameters (a
// transport notification with only "status", a slot notification on a card
// eject without "recording time", "active slot" where "slot id" was
// expected): what is there replaces what was known, what is missing stays.
// A value that cannot be read (a speed that is no number) is ignored. A disk
// that is no longer mounted has no record time left to offer, so its known
// time is forgotten and its remaining-time slot reads "0". Control
// characters in a deck's texts (a NUL in a status) are kept as blanks, so
// that nothing the deck sends can reach a panel as a control character.
//
// Slots. A deck has one to kMostDeckSlots slots (two SD cards, an SSD, a
// USB disk, network storage; "slot count" of "device info"); every one the
// deck names is followed. The slot map has room for two, disk 1 and disk 2:
// they show two chosen slots (the first two unless chosen otherwise). The
// active slot is always shown: when it is neither chosen slot it takes disk
// 2's place while it is active, so a recording on a third slot never reads
// as "no media". A slot the deck records on is shown mounted, whatever an
// older message said of it.
//
// Follow-ups. Some merges leave the driver knowing less than it publishes
// (a transport status without its speed, a disk mounted without its record
// time, an active slot never described) or make another value stale (a
// recording begun or ended, a disk mounted or ejected change the clip count,
// which the deck never notifies). The merge says which queries would bring
// it up to date; the driver sends them.
#ifndef PANELHOST_FACILITY_DECK_STATE_H
#define PANELHOST_FACILITY_DECK_STATE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/facility/deck_slot_texts.h"
#include "panelhost/hyperdeck/message.h"

namespace panelhost {

// The most slots a deck is taken to have; slot ids past it are ignored.
constexpr int kMostDeckSlots = 16;

// The text the automatic is given for a transport status, a speed in
// percent and the transport's loop flag:
//
//   status     published
//   preview    preview
//   stopped    stopped
//   record     record
//   play       play, or playloop when loop is true
//   forward    forward
//   rewind     rewind
//   jog        play
//   shuttle    forward at a speed above 0, rewind below 0, play at 0
//   other      the status as it stands (the automatic shows it and does not
//              recognise it)
//
// Statuses are compared exactly (decks send them in lower case).
std::string publishedTransport(const std::string& status, int speed, bool loop);

// A deck's text as it may be published: every control character (C0, DEL
// and C1) becomes a blank.
std::string readableDeckText(const std::string& text);

struct DeckFollowUps {
    bool transportInfo = false;
    std::vector<int> slotInfo;  // the deck slots to ask about
    bool clipCount = false;
};

class DeckState {
public:
    struct Disk {
        std::optional<std::string> status;         // "empty", "mounting", "error", "mounted", ... as sent
        std::optional<int64_t> recordingTime;      // seconds, while mounted
    };

    // The deck slots shown as disk 1 and disk 2: two different slots from 1
    // to kMostDeckSlots (std::invalid_argument otherwise).
    explicit DeckState(int firstShown = 1, int secondShown = 2);

    // "208 transport info" and "508 transport info": status, speed, loop,
    // "slot id" or "active slot" (the active slot; "none" is no slot).
    DeckFollowUps mergeTransport(const deckwire::Parameters& parameters);
    // "202 slot info" and "502 slot info": status, recording time, for the
    // slot named by "slot id" or "active slot", else `askedSlot` (the slot a
    // query asked for), else the active slot. A slot past kMostDeckSlots, or
    // none to be found, merges nothing.
    DeckFollowUps mergeSlot(const deckwire::Parameters& parameters, std::optional<int> askedSlot);
    // "214 clips count": clip count.
    void mergeClipCount(const deckwire::Parameters& parameters);
    // "211 configuration" and "511 configuration": file format.
    void mergeConfiguration(const deckwire::Parameters& parameters);
    // "210 remote info" and "510 remote info": enabled. True when it changed.
    bool mergeRemote(const deckwire::Parameters& parameters);
    // What a refusal with 111 says. True when it changed.
    bool setRemoteEnabled(bool enabled);
    // "500 connection info": protocol version, model.
    void mergeGreeting(const deckwire::Parameters& parameters);
    // "204 device info": slot count (1 to kMostDeckSlots; other values are ignored).
    void mergeDeviceInfo(const deckwire::Parameters& parameters);

    // The value of a slot of the map (hyperdeck_slot_map.h) as the deck's
    // state gives it, or nullopt while the deck has not said (or for a slot
    // the driver does not publish: the connection is the driver's, the
    // watchdog is never published).
    std::optional<std::string> slotText(int32_t relative) const;

    // The published transport as the recorder interface names it; nullopt
    // before the deck reported one or for a text the automatic does not
    // recognise.
    std::optional<hyperdeck::Transport> transport() const;
    std::optional<std::string> transportText() const;
    bool recording() const { return status_ && *status_ == "record"; }

    const std::optional<std::string>& transportStatus() const { return status_; }
    const std::optional<int>& speed() const { return speed_; }
    bool loop() const { return loop_; }
    // The deck's active slot, and the disk (1 or 2) it is shown as.
    const std::optional<int>& activeSlot() const { return activeSlot_; }
    std::optional<int> activeDisk() const;
    // The deck slot shown as disk 1 or 2 now.
    int shownSlot(int disk) const;
    // The slot chosen for disk 1 or 2, whatever is active.
    int chosenSlot(int disk) const { return chosen_[disk == 1 ? 0 : 1]; }
    // The active slot while it stands in disk 2's place (neither chosen slot).
    std::optional<int> activeOutsideChosen() const;
    // What is known of a deck slot (1 to kMostDeckSlots); nothing for others.
    const Disk& slot(int number) const;
    const std::optional<int>& slotCount() const { return slotCount_; }
    const std::optional<int>& clipCount() const { return clipCount_; }
    const std::optional<std::string>& fileFormat() const { return fileFormat_; }
    const std::optional<bool>& remoteEnabled() const { return remoteEnabled_; }
    const std::string& protocolVersion() const { return protocolVersion_; }
    const std::string& model() const { return model_; }

private:
    Disk* slotRef(int number);
    std::optional<std::string> mediaText(int disk) const;
    std::optional<std::string> remainingText(int disk) const;

    int chosen_[2];
    std::optional<std::string> status_;
    std::optional<int> speed_;
    bool loop_ = false;
    std::optional<int> activeSlot_;
    std::vector<Disk> slots_;  // slot 1 first, kMostDeckSlots of them
    std::optional<int> slotCount_;
    std::optional<int> clipCount_;
    std::optional<std::string> fileFormat_;
    std::optional<bool> remoteEnabled_;
    std::string protocolVersion_;
    std::string model_;
};

// Strict readers of the deck's numbers and flags: an optional sign (for
// integers), digits only, within range; "true" or "false". Nullopt otherwise.
std::optional<int64_t> readDeckInteger(const std::string& text);
std::optional<bool> readDeckFlag(const std::string& text);

}  // namespace panelhost

#endif
