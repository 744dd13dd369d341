// What the recorder's infodriver carries: the slots the HyperDeck driver
// publishes and takes commands in, and the exact texts the automatic
// recognises in them. Pure data; no state, no threads.
#ifndef PANELHOST_FACILITY_HYPERDECK_PROTOCOL_H
#define PANELHOST_FACILITY_HYPERDECK_PROTOCOL_H

#include <cstdint>
#include <optional>
#include <string>

namespace panelhost {
namespace hyperdeck {

// Slots relative to the recorder's base offset in its infodriver.
enum RelativeSlot : int32_t {
    connectionSlot = 1,      // "connected", "disconnected", "reconnecting"
    speedSlot = 2,           // play speed in percent, a number
    transportSlot = 3,       // transport state; the automatic writes "stop" here
    recordSlot = 5,          // the automatic writes a clip name here; we publish the clip being recorded
    fileFormatSlot = 8,      // file format text
    activeDiskSlot = 9,      // "1" or "2"
    disk1MediaSlot = 12,     // media status of disk 1
    disk1RemainingSlot = 14, // remaining record time of disk 1, in seconds
    disk2MediaSlot = 15,
    disk2RemainingSlot = 17,
    clipCountSlot = 50
};

// Absolute: it does not move with the base offset. A driver in control of
// its infodriver never publishes anything here.
constexpr int32_t watchdogSlot = 4096;

// The value of the stop command written to the transport slot.
constexpr const char* stopCommand = "stop";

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
