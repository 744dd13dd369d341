// A deck's byte stream as the real-deck driver reads it: framed as
// responses by their code (panelhost/hyperdeck/block_reader.h), each read
// as a response and merged into what the driver knows of the deck
// (panelhost/facility/deck_state.h) by its code, as the driver does, with
// the input cut into reads wherever it says. What must hold: no slot text
// the driver would publish holds a control character; every query a merge
// calls for names a slot a deck can have; the active disk is 1 or 2; the
// block reader's items stay within its limits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "panelhost/facility/deck_state.h"
#include "panelhost/hyperdeck/block_reader.h"

namespace {

using namespace panelhost;

bool readable(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if (c == 0xc2 && i + 1 < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return false;
        }
    }
    return true;
}

void checkFollowUps(const DeckFollowUps& followUps) {
    for (int slot : followUps.slotInfo) check(slot >= 1 && slot <= kMostDeckSlots);
}

void take(DeckState& deck, const deckwire::Response& response, std::optional<int> askedSlot) {
    switch (response.code) {
    case 208:
    case 508: checkFollowUps(deck.mergeTransport(response.parameters)); break;
    case 202:
    case 502: checkFollowUps(deck.mergeSlot(response.parameters, askedSlot)); break;
    case 204: deck.mergeDeviceInfo(response.parameters); break;
    case 214: deck.mergeClipCount(response.parameters); break;
    case 211:
    case 511: deck.mergeConfiguration(response.parameters); break;
    case 210:
    case 510: deck.mergeRemote(response.parameters); break;
    case 500: deck.mergeGreeting(response.parameters); break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte: where the reads are cut; the second: the shown slots.
    const std::size_t cut = 1 + data[0] % 64;
    const int first = 1 + data[1] % 4;
    const int second = first % 4 + 1;
    const std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);

    constexpr std::size_t maxLine = 512;
    constexpr std::size_t maxParameters = 32;
    deckwire::BlockReader reader(maxLine, maxParameters, deckwire::Framing::responses);
    DeckState deck(first, second);
    std::vector<deckwire::ReadItem> items;
    for (std::size_t at = 0; at < stream.size(); at += cut) {
        items.clear();
        reader.feed(std::string_view(stream).substr(at, cut), items);
        for (const deckwire::ReadItem& item : items) {
            const deckwire::Block* block = std::get_if<deckwire::Block>(&item);
            if (!block) continue;
            check(block->head.size() <= maxLine && block->parameters.size() <= maxParameters);
            const std::optional<deckwire::Response> response = deckwire::parseResponse(*block);
            if (!response) continue;
            take(deck, *response, 1 + static_cast<int>(at % 5));
        }
    }
    for (int32_t relative = 1; relative <= 50; ++relative) {
        if (const std::optional<std::string> text = deck.slotText(relative)) check(readable(*text));
    }
    if (const std::optional<std::string> disk = deck.slotText(hyperdeck_slot_map::activeDiskSlot)) {
        check(*disk == "1" || *disk == "2");
    }
    check(readable(deck.model()) && readable(deck.protocolVersion()));
    check(deck.shownSlot(1) >= 1 && deck.shownSlot(2) <= kMostDeckSlots);
    return 0;
}
