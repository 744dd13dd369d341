#include "panelhost/facility/deck_slot_texts.h"

namespace panelhost {
namespace hyperdeck {

// The enumerations count from the first published state; the shared
// tables keep index 0 for a text not recognised.
const char* text(Connection state) { return connectionTexts[static_cast<int>(state) + 1]; }

const char* text(Transport state) { return transportTexts[static_cast<int>(state) + 1]; }

const char* text(Media state) { return mediaTexts[static_cast<int>(state) + 1]; }

std::optional<Transport> transportFromText(const std::string& value) {
    for (Transport state : {Transport::preview, Transport::record, Transport::stopped, Transport::play,
                            Transport::playLoop, Transport::forward, Transport::rewind}) {
        if (value == text(state)) return state;
    }
    return std::nullopt;
}

std::optional<Media> mediaFromText(const std::string& value) {
    for (Media state : {Media::empty, Media::mounting, Media::mounted}) {
        if (value == text(state)) return state;
    }
    return std::nullopt;
}

int speedPercent(Transport state) {
    switch (state) {
    case Transport::play:
    case Transport::playLoop: return 100;
    case Transport::forward: return 200;
    case Transport::rewind: return -200;
    case Transport::preview:
    case Transport::record:
    case Transport::stopped: return 0;
    }
    return 0;
}

int32_t mediaSlot(int disk) { return disk == 1 ? disk1MediaSlot : disk2MediaSlot; }

int32_t remainingSlot(int disk) { return disk == 1 ? disk1RemainingSlot : disk2RemainingSlot; }

}  // namespace hyperdeck
}  // namespace panelhost
