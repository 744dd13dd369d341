#include "panelhost/web/fault_offers.h"

namespace panelhost::web {

namespace {

using Kind = FaultArgument::Kind;

FaultArgument disk() { return FaultArgument{"disk", "Disk", Kind::choice, {"1", "2"}}; }
FaultArgument onOff() { return FaultArgument{"value", "On or off", Kind::choice, {"on", "off"}}; }

}  // namespace

const std::vector<FaultOffer>& faultOffers() {
    static const std::vector<FaultOffer> offers = {
        {"disconnect", "Disconnect the deck", RecorderFault::disconnect, {}},
        {"reconnect", "Reconnect the deck", RecorderFault::reconnect, {}},
        {"connection", "Connection text", RecorderFault::connectionText,
         {{"value", "Text", Kind::text, {}}}},
        {"disk", "Disk media", RecorderFault::media,
         {disk(), {"value", "Media", Kind::choice, {"empty", "mounting", "mounted"}}}},
        {"remaining", "Remaining record time", RecorderFault::remaining,
         {disk(), {"value", "Seconds", Kind::seconds, {}}}},
        {"active-disk", "Active disk", RecorderFault::activeDisk, {disk()}},
        {"stuck-in-preview", "Stuck in preview (no input video)", RecorderFault::inputVideo, {onOff()}},
        {"no-answer", "Driver ignores commands", RecorderFault::answering, {onOff()}},
        {"lose-control", "Driver loses its infodriver", RecorderFault::control, {}},
        {"regain-control", "Driver regains its infodriver", RecorderFault::control, {}},
        {"operate", "Operator at the deck", RecorderFault::operate,
         {{"value", "Transport", Kind::choice, {"record", "play", "playloop", "forward", "rewind", "stopped", "preview"}}}},
        {"transport", "Transport text", RecorderFault::transportText, {{"value", "Text", Kind::text, {}}}},
        {"record-delay", "Record delay", RecorderFault::recordDelay, {{"value", "Milliseconds", Kind::milliseconds, {}}}},
    };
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
    for (const FaultOffer& offer : faultOffers()) {
        if (recorder.takes(offer.call)) names.push_back(offer.name);
    }
    return names;
}

}  // namespace panelhost::web
