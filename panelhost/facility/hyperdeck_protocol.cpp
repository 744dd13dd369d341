#include "panelhost/facility/hyperdeck_protocol.h"

namespace panelhost {
namespace hyperdeck {

const char* text(Connection state) {
    switch (state) {
    case Connection::connected: return "connected";
    case Connection::disconnected: return "disconnected";
    case Connection::reconnecting: return "reconnecting";
    }
    return "";
}

const char* text(Transport state) {
    switch (state) {
    case Transport::preview: return "preview";
    case Transport::record: return "record";
    case Transport::stopped: return "stopped";
    case Transport::play: return "play";
    case Transport::playLoop: return "playloop";
    case Transport::forward: return "forward";
    case Transport::rewind: return "rewind";
    }
    return "";
}

const char* text(Media state) {
    switch (state) {
    case Media::empty: return "empty";
    case Media::mounting: return "mounting";
    case Media::mounted: return "mounted";
    }
    return "";
}

std::optional<Transport> transportFromText(const std::string& value) {
    for (Transport state : {Transport::preview, Transport::record, Transport::stopped, Transport::play,
                            Transport::playLoop, Transport::forward, Transport::rewind}) {
        if (value == text(state)) return state;
    }
    return std::nullopt;
}

std::optional<Media> mediaFromText(const std::string& value) {
    for (Media state : {Media::empty, Media::mounting, Media::mounted}) {
        if (value == text(state)) return state;
    }
    return std::nullopt;
}

int speedPercent(Transport state) {
    switch (state) {
    case Transport::play:
    case Transport::playLoop: return 100;
    case Transport::forward: return 200;
    case Transport::rewind: return -200;
    case Transport::preview:
    case Transport::record:
    case Transport::stopped: return 0;
    }
    return 0;
}

int32_t mediaSlot(int disk) { return disk == 1 ? disk1MediaSlot : disk2MediaSlot; }

int32_t remainingSlot(int disk) { return disk == 1 ? disk1RemainingSlot : disk2RemainingSlot; }

}  // namespace hyperdeck
}  // namespace panelhost
