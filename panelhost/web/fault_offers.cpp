#include "panelhost/web/fault_offers.h"

#include <algorithm>

namespace panelhost::web {

namespace {

using Kind = FaultArgument::Kind;

// The form's field for an argument of the table, and what it may hold.
FaultArgument formArgument(const panelhost::FaultArgument& argument) {
    using Table = panelhost::FaultArgument::Kind;
    switch (argument.kind) {
        case Table::disk: return FaultArgument{"disk", argument.label, Kind::choice, argument.choices};
        case Table::choice:
        case Table::onOff: return FaultArgument{"value", argument.label, Kind::choice, argument.choices};
        case Table::text: return FaultArgument{"value", argument.label, Kind::text, {}};
        case Table::seconds:
        case Table::number: return FaultArgument{"value", argument.label, Kind::seconds, {}};
        case Table::duration: return FaultArgument{"value", argument.label, Kind::milliseconds, {}};
    }
    return FaultArgument{"value", argument.label, Kind::text, {}};
}

}  // namespace

const std::vector<FaultOffer>& faultOffers() {
    static const std::vector<FaultOffer> offers = [] {
        std::vector<FaultOffer> made;
        for (const FaultSpec& spec : faultTable()) {
            if (spec.hostFault()) continue;
            FaultOffer offer{spec.name, spec.label, &spec, {}};
            for (const panelhost::FaultArgument& argument : spec.arguments) {
                offer.arguments.push_back(formArgument(argument));
            }
            made.push_back(std::move(offer));
        }
        return made;
    }();
    return offers;
}

const FaultOffer* findFaultOffer(const std::string& name) {
    for (const FaultOffer& offer : faultOffers()) {
        if (offer.name == name) return &offer;
    }
    return nullptr;
}

std::vector<std::string> faultsTakenBy(const Recorder& recorder) {
    std::vector<std::string> names;
    const FaultCapability* faults = recorder.faults();
    if (faults == nullptr) return names;
    for (const FaultOffer& offer : faultOffers()) {
        if (faults->takes(*offer.spec)) names.push_back(offer.name);
    }
    return names;
}

}  // namespace panelhost::web
