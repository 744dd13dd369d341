#include "panelhost/facility/recorder_factory.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "panelhost/facility/facility_error.h"
#include "panelhost/facility/simulated_deck.h"

namespace panelhost {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool readEnableRemote(const std::string& text, const std::string& whose) {
    const std::string word = lowerCase(text);
    if (word.empty() || word == "no") return false;
    if (word == "yes") return true;
    throw FacilityError("the recorder" + whose + " has enable-remote=" + quoted(text) + "; it is \"yes\" or \"no\"");
}

// "A,B": two different slots of a deck.
void readDiskSlots(const std::string& text, const std::string& whose, DeckOptions& options) {
    if (text.empty()) return;
    const auto fail = [&]() {
        throw FacilityError("the recorder" + whose + " has disk-slots=" + quoted(text) +
                            "; it names the deck slots shown as disk 1 and disk 2, two different numbers from 1 to " +
                            std::to_string(kMostDeckSlots) + " such as \"1,3\"");
    };
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) fail();
    int slots[2] = {0, 0};
    const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos) fail();
        slots[i] = std::stoi(part);
        if (slots[i] < 1 || slots[i] > kMostDeckSlots) fail();
    }
    if (slots[0] == slots[1]) fail();
    options.shownSlots[0] = slots[0];
    options.shownSlots[1] = slots[1];
}

std::unique_ptr<Recorder> makeDeck(Host& host, const RecorderConfig& config, const std::string& whose) {
    if (config.address.empty()) {
        throw FacilityError("the recorder" + whose + " is a deck but names no address (address=\"HOST[:PORT]\")");
    }
    DeckAddress address;
    try {
        address = parseDeckAddress(config.address);
    } catch (const std::invalid_argument& error) {
        throw FacilityError("the recorder" + whose + ": " + error.what());
    }
    DeckOptions options;
    options.enableRemote = readEnableRemote(config.enableRemote, whose) || config.runEnablesRemote;
    readDiskSlots(config.diskSlots, whose, options);
    options.clockText = config.clockText;
    if (config.io == nullptr) {
        throw FacilityError("a real deck runs only in panelhost run: the recorder" + whose + " is the deck at " +
                            formatDeckAddress(address) + ", and virtual time cannot wait for a deck");
    }
    try {
        return std::make_unique<NetworkDeck>(host, *config.io, config.device, config.offset, address,
                                              config.deckTiming, options);
    } catch (const std::invalid_argument& error) {
        throw FacilityError("the recorder" + whose + ": " + error.what());
    }
}

}  // namespace

std::unique_ptr<Recorder> makeRecorder(Host& host, const RecorderConfig& config) {
    const std::string whose = config.instance.empty() ? "" : " of instance " + quoted(config.instance);
    if (config.kind == kDeckRecorder) return makeDeck(host, config, whose);
    if (config.kind.empty() || config.kind == kSimulatedRecorder) {
        if (!config.address.empty()) {
            throw FacilityError("the recorder" + whose + " is simulated but names the address " +
                                quoted(config.address) + "; say recorder=\"" + kDeckRecorder +
                                "\" to connect to a deck there");
        }
        for (const auto& attribute : {std::make_pair("enable-remote", &config.enableRemote),
                                      std::make_pair("disk-slots", &config.diskSlots)}) {
            if (!attribute.second->empty()) {
                throw FacilityError("the recorder" + whose + " is simulated but has " + attribute.first + "=" +
                                    quoted(*attribute.second) + ", which only a deck takes (recorder=\"" +
                                    kDeckRecorder + "\")");
            }
        }
        try {
            return std::make_unique<SimulatedDeck>(host, config.device, config.offset, config.simulated);
        } catch (const std::invalid_argument& error) {
            throw FacilityError(error.what());
        }
    }
    throw FacilityError("the recorder kind " + quoted(config.kind) + whose + " is unknown (this host knows " +
                        quoted(kSimulatedRecorder) + "); a real deck is recorder=" + quoted(kDeckRecorder) +
                        " with address=\"HOST[:PORT]\"");
}

}  // namespace panelhost
