#include "panelhost/facility/deck_reply_merge.h"

namespace panelhost {

namespace {

void followUp(ReplyMerge& merge, const DeckFollowUps& followUps, bool notification, std::optional<int> answeredSlot) {
    if (notification && followUps.transportInfo) merge.queries.push_back(deckcommands::transportInfo());
    for (int slot : followUps.slotInfo) {
        if (slot != answeredSlot) merge.queries.push_back(deckcommands::slotInfo(slot));
    }
    if (followUps.clipCount) merge.queries.push_back(deckcommands::clipsCount());
}

}  // namespace

ReplyMerge mergeResponse(DeckState& deck, const deckwire::Response& response, std::optional<int> askedSlot,
                         bool notification) {
    ReplyMerge merge;
    const deckwire::Parameters& parameters = response.parameters;
    switch (response.code) {
        case 208:
        case 508:
            followUp(merge, deck.mergeTransport(parameters), notification, std::nullopt);
            break;
        case 202:
        case 502:
            followUp(merge, deck.mergeSlot(parameters, askedSlot), notification,
                     notification ? std::nullopt : askedSlot);
            break;
        case 204:
            deck.mergeDeviceInfo(parameters);
            break;
        case 214:
            deck.mergeClipCount(parameters);
            break;
        case 211:
        case 511:
            deck.mergeConfiguration(parameters);
            break;
        case 210:
        case 510:
            merge.remoteChanged = deck.mergeRemote(parameters);
            break;
        case 500:
            deck.mergeGreeting(parameters);
            return merge;
        default:
            return merge;
    }
    merge.slotMapChanged = true;
    return merge;
}

}  // namespace panelhost
