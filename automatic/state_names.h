// The texts the HyperDeck driver publishes for its states, held as indices
// into these tables; index 0 stands for a text not recognised.
#ifndef DECKCUE_AUTOMATIC_STATE_NAMES_H
#define DECKCUE_AUTOMATIC_STATE_NAMES_H

#include <array>

#include "platform/strings.h"

enum TransportState {
    transportUnknown = 0,
    transportPreview = 1,
    transportRecord = 2,
    transportStopped = 3,
    transportPlay = 4,
    transportPlayLoop = 5,
    transportForward = 6,
    transportRewind = 7
};

enum ConnectionState { connectionUnknown = 0, connectionConnected = 1, connectionDisconnected = 2, connectionReconnecting = 3 };
// As the previous connection state: whatever comes next is shown as a
// change, an unrecognised text (0) included.
constexpr int connectionNotShown = -1;

enum MediaState { mediaUnknown = 0, mediaEmpty = 1, mediaMounting = 2, mediaMounted = 3 };

// The published texts of hyperdeck_slot_map.h as the automatic compares them.
extern const std::array<velk_string, 8> transportStateNames;
extern const std::array<velk_string, 4> connectionStateNames;
extern const std::array<velk_string, 4> mediaStateNames;

// Exact matches, case counting; 0 when no entry matches.
int transportStateOf(const velk_string& text);
int mediaStateOf(const velk_string& text);
// Matches after turning the text to lower case.
int connectionStateOf(const velk_string& text);

#endif
