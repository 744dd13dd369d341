/*
 * Turns the connection text and the deck's state into slot values, all of which pass through
 * publishSlot. A value that arrives while the infodriver is not controlled is dropped, not queued,
 * so the caller must publish again once control is back. The narration of the active slot ignores
 * control and keeps its own memory of what was last said.
 */
#include "panelhost/facility/deck_publisher.h"

#include <utility>

namespace panelhost {

DeckPublisher::DeckPublisher(Host& host, int32_t device, int32_t offset, const InfodriverControl& control,
                             std::string connection, Narrate narrate)
    : host_(host),
      device_(device),
      offset_(offset),
      control_(control),
      connection_(std::move(connection)),
      narrate_(std::move(narrate)) {}

// The text is kept even when publishSlot drops it, so a later publishConnection can still deliver
// it.
void DeckPublisher::setConnection(const std::string& text, bool always) {
    connection_ = text;
    publishSlot(hyperdeck::connectionSlot, connection_, always);
}

void DeckPublisher::publishConnection() { publishSlot(hyperdeck::connectionSlot, connection_, false); }

void DeckPublisher::publishDeck(const DeckState& deck, bool everySlot) {
    for (int32_t relative : {hyperdeck::speedSlot, hyperdeck::transportSlot, hyperdeck::fileFormatSlot,
                             hyperdeck::activeDiskSlot, hyperdeck::disk1MediaSlot, hyperdeck::disk1RemainingSlot,
                             hyperdeck::disk2MediaSlot, hyperdeck::disk2RemainingSlot, hyperdeck::clipCountSlot}) {
        // A slot without a text is skipped, not blanked, so the infodriver keeps its earlier
        // value.
        if (const std::optional<std::string> value = deck.slotText(relative)) publishSlot(relative, *value, everySlot);
    }
}

void DeckPublisher::narrateShownSlots(const DeckState& deck) {
    const std::optional<int> outside = deck.activeOutsideChosen();
    // With slots 1 and 2 chosen, active slot 3 is narrated once, a move to 4 again, and a return
    // to 1 gets the other line.
    if (outside == shownOutside_) return;
    const std::string chosen = std::to_string(deck.chosenSlot(1)) + " and " + std::to_string(deck.chosenSlot(2));
    if (outside) {
        narrate_("the deck's active slot is slot " + std::to_string(*outside) + ", neither of the slots shown (" +
                 chosen + "): disk 2 shows slot " + std::to_string(*outside) + " while it is active" +
                 (deck.recording() ? ", and the deck records there" : ""));
    } else {
        narrate_("the deck's active slot is one of the slots shown (" + chosen + ") again");
    }
    // Set last, so if the narrator throws, the next call tries again.
    shownOutside_ = outside;
}

void DeckPublisher::publishSlot(int32_t relative, const std::string& value, bool always) {
    if (!control_.inControl()) return;
    const int32_t absolute = offset_ + relative;
    // Compares with the host's value, not a copy kept here, so a slot changed elsewhere is put
    // right at the next publish.
    if (!always && host_.slotValue(device_, absolute) == value) return;
    host_.publish(device_, absolute, value);
}

}  // namespace panelhost
