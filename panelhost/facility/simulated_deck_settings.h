// How a simulated HyperDeck starts: its delays, its disks and its file
// format. Apart from the driver (simulated_deck.h) so that the facility's
// settings and the recorder factory can carry it without naming the driver.
#ifndef PANELHOST_FACILITY_SIMULATED_DECK_SETTINGS_H
#define PANELHOST_FACILITY_SIMULATED_DECK_SETTINGS_H

#include <cstdint>
#include <string>

#include "panelhost/facility/deck_slot_texts.h"

namespace panelhost {

// The deck as it is when the driver is built. Delays are >= 0, seconds >= 0.
struct SimulatedDeckSettings {
    int64_t recordDelayMs = 200;       // from the record command to transport "record"
    int64_t reconnectDelayMs = 1000;   // from "reconnecting" to "connected"
    hyperdeck::Media disk1Media = hyperdeck::Media::mounted;
    int64_t disk1Seconds = 4 * 3600;   // four hours of record time
    hyperdeck::Media disk2Media = hyperdeck::Media::empty;
    int64_t disk2Seconds = 0;
    std::string fileFormat = "H.264 1080i50";
};

}  // namespace panelhost

#endif
