// What a deck's reply or notification brings to what the network deck knows
// of it (DeckState, deck_state.h), by its code, and what follows from it:
// whether the slot map may now read otherwise, whether the deck's remote
// control changed, and the queries that bring the rest up to date.
//
//   code        merged as
//   208, 508    the transport
//   202, 502    a slot (the slot asked about, for a reply)
//   204         the device (its slot count)
//   214         the clip count
//   211, 511    the configuration (file format)
//   210, 510    the remote control
//   500         the connection info (protocol, model): nothing published
//   any other   nothing (200 ok, and replies that carry nothing of the map)
//
// A reply is the fullest answer to its own query: asking it again would
// bring the same, so neither the transport after a transport notification's
// own answer nor the slot a reply answered is asked for again.
//
// Pure functions over DeckState.
#ifndef PANELHOST_FACILITY_DECK_REPLY_MERGE_H
#define PANELHOST_FACILITY_DECK_REPLY_MERGE_H

#include <optional>
#include <vector>

#include "panelhost/facility/deck_command.h"
#include "panelhost/facility/deck_state.h"
#include "panelhost/hyperdeck/message.h"

namespace panelhost {

struct ReplyMerge {
    bool slotMapChanged = false;       // merged something the slot map shows
    bool remoteChanged = false;        // the deck's remote control is now otherwise
    std::vector<DeckCommand> queries;  // to send, in order
};

// `askedSlot`: the slot a slot info reply answers; `notification`: a 5xx
// the deck sent of its own accord.
ReplyMerge mergeResponse(DeckState& deck, const deckwire::Response& response, std::optional<int> askedSlot,
                         bool notification);

}  // namespace panelhost

#endif
