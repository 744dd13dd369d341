#include "panelhost/facility/recorder_factory.h"

#include <stdexcept>

#include "panelhost/facility/facility_error.h"
#include "panelhost/facility/hyperdeck_driver.h"

namespace panelhost {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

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
    if (config.io == nullptr) {
        throw FacilityError("a real deck runs only in panelhost run: the recorder" + whose + " is the deck at " +
                            formatDeckAddress(address) + ", and virtual time cannot wait for a deck");
    }
    try {
        return std::make_unique<DeckRecorder>(host, *config.io, config.device, config.offset, address,
                                              config.deckTiming);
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
        try {
            return std::make_unique<HyperdeckDriver>(host, config.device, config.offset, config.simulated);
        } catch (const std::invalid_argument& error) {
            throw FacilityError(error.what());
        }
    }
    throw FacilityError("the recorder kind " + quoted(config.kind) + whose + " is unknown (this host knows " +
                        quoted(kSimulatedRecorder) + "); a real deck is recorder=" + quoted(kDeckRecorder) +
                        " with address=\"HOST[:PORT]\"");
}

}  // namespace panelhost
