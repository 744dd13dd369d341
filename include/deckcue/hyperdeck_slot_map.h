// The contract between the automatic and a HyperDeck driver: the slots of the
// recorder's infodriver and the texts they carry. The automatic reads the
// status slots and writes the record and stop commands; a driver publishes
// the one and acts on the other. Both sides include this header, so the map
// is written once.
//
// Pure constants: no state, no threads, nothing to link.
#ifndef DECKCUE_HYPERDECK_SLOT_MAP_H
#define DECKCUE_HYPERDECK_SLOT_MAP_H

#include <cstdint>

namespace hyperdeck_slot_map {

// Slots relative to the recorder's base offset in its infodriver. Slots 4 to
// 7, 10, 11, 13 and 16 of the status range carry nothing the automatic uses.
enum RelativeSlot : int32_t {
    connectionSlot = 1,       // connectionTexts
    speedSlot = 2,            // play speed in percent, a number
    transportSlot = 3,        // transportTexts; the automatic writes stopCommand here
    recordSlot = 5,           // the automatic writes a clip name here to record under it
    fileFormatSlot = 8,       // file format text
    activeDiskSlot = 9,       // "1" or "2"
    disk1MediaSlot = 12,      // mediaTexts
    disk1RemainingSlot = 14,  // remaining record time of disk 1, in seconds
    disk2MediaSlot = 15,
    disk2RemainingSlot = 17,
    clipCountSlot = 50,       // number of clips, a number
};

// The status range the automatic registers and polls, besides clipCountSlot.
constexpr int32_t firstStatusSlot = connectionSlot;
constexpr int32_t lastStatusSlot = disk2RemainingSlot;
// The highest relative slot of the map: offsets must leave room for it.
constexpr int32_t lastRelativeSlot = clipCountSlot;

// Absolute: it does not move with the base offset. A driver in control of
// its infodriver never publishes anything here; the automatic's watchdog
// writes its words here.
constexpr int32_t watchdogSlot = 4096;

// The value of the stop command written to transportSlot.
constexpr const char* stopCommand = "stop";

// The texts, exactly as published; index 0 stands for a text not recognised,
// so an index is also the automatic's number for the state.
constexpr const char* transportTexts[8] = {"", "preview", "record", "stopped", "play", "playloop", "forward", "rewind"};
constexpr const char* connectionTexts[4] = {"", "connected", "disconnected", "reconnecting"};
constexpr const char* mediaTexts[4] = {"", "empty", "mounting", "mounted"};

}  // namespace hyperdeck_slot_map

#endif
