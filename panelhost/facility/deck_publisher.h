// What the network deck publishes in its recorder's slot map: the
// connection text, and the slots it knows from the deck (DeckState), each
// only when it differs from what the infodriver holds unless every slot is
// asked for, and only while the deck's driver controls its infodriver. It
// narrates the deck's active slot standing in disk 2's place when it is
// neither slot shown.
//
// Threads: the host's. The Host and the control must outlive it.
#ifndef PANELHOST_FACILITY_DECK_PUBLISHER_H
#define PANELHOST_FACILITY_DECK_PUBLISHER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "panelhost/core/host.h"
#include "panelhost/facility/deck_state.h"
#include "panelhost/facility/infodriver_control.h"

namespace panelhost {

class DeckPublisher {
public:
    using Narrate = std::function<void(const std::string& line)>;

    DeckPublisher(Host& host, int32_t device, int32_t offset, const InfodriverControl& control, std::string connection,
                  Narrate narrate);

    const std::string& connectionText() const { return connection_; }
    // Keeps the connection text and publishes it (`always`: even unchanged).
    void setConnection(const std::string& text, bool always = false);
    // The connection text as it stands, where it differs.
    void publishConnection();
    // Every slot the deck's state has a text for, in slot order (the speed
    // before the transport it belongs to); `everySlot`: even unchanged.
    void publishDeck(const DeckState& deck, bool everySlot = false);
    // Narrates the active slot when it comes to stand, or no longer stands,
    // in disk 2's place.
    void narrateShownSlots(const DeckState& deck);
    // A new link: the active slot is narrated afresh.
    void forgetShownSlots() { shownOutside_.reset(); }

private:
    void publishSlot(int32_t relative, const std::string& value, bool always);

    Host& host_;
    const int32_t device_;
    const int32_t offset_;
    const InfodriverControl& control_;
    std::string connection_;
    Narrate narrate_;
    std::optional<int> shownOutside_;  // the active slot narrated as standing in disk 2's place
};

}  // namespace panelhost

#endif
