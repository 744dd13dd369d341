// What the recorder's infodriver carries, as the simulated driver models it:
// the states behind the texts of the shared slot map, and the speed a deck
// reports in each. Pure data; no state, no threads.
#ifndef PANELHOST_FACILITY_DECK_SLOT_TEXTS_H
#define PANELHOST_FACILITY_DECK_SLOT_TEXTS_H

#include <cstdint>
#include <optional>
#include <string>

#include "deckcue/hyperdeck_slot_map.h"

namespace panelhost {
namespace hyperdeck {

// The slot map and the published texts are the automatic's contract
// (connectionSlot ... clipCountSlot, watchdogSlot, stopCommand).
using namespace ::hyperdeck_slot_map;

enum class Connection { connected, disconnected, reconnecting };
enum class Transport { preview, record, stopped, play, playLoop, forward, rewind };
enum class Media { empty, mounting, mounted };

// The texts as published, character for character.
const char* text(Connection state);
const char* text(Transport state);
const char* text(Media state);

// The inverse, exact match only (the automatic compares exactly, except for
// the connection which it lower-cases; we publish lower case throughout).
std::optional<Transport> transportFromText(const std::string& text);
std::optional<Media> mediaFromText(const std::string& text);

// Play speed in percent that a deck reports in each transport state.
int speedPercent(Transport state);

// Media status and remaining-time slots of disk 1 or 2 (anything else: disk 2).
int32_t mediaSlot(int disk);
int32_t remainingSlot(int disk);

}  // namespace hyperdeck
}  // namespace panelhost

#endif
