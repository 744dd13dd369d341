/*
 * Keeps one studio's status and publishes it as text in a slot of the host. set is given the
 * status and derives the text; setText is given the text and derives the status. Both mark the
 * source as published and update its fields before they call the host, and summary reads those
 * fields back.
 */
#include "panelhost/facility/studio_status_source.h"

#include <stdexcept>

namespace panelhost {

const char* studioStatusName(StudioStatus status) {
    switch (status) {
    case StudioStatus::off: return "off";
    case StudioStatus::rehearse: return "rehearse";
    case StudioStatus::transmit: return "transmit";
    case StudioStatus::transmitNewClip: return "transmit, new clip";
    }
    return "";
}

std::optional<StudioStatus> studioStatusFromNumber(int value) {
    // Must precede the cast: the enumerators run from 0 to 3 without a gap, so each number that
    // passes is one of them.
    if (value < 0 || value > 3) return std::nullopt;
    return static_cast<StudioStatus>(value);
}

StudioStatusSource::StudioStatusSource(Host& host, int32_t device, int32_t slot)
    : host_(host), device_(device), slot_(slot) {
    if (device < 1) throw std::invalid_argument("studio status device " + std::to_string(device) + " is not 1 or more");
    if (slot < kFirstSlot || slot > kLastSlot) {
        throw std::invalid_argument("studio status slot " + std::to_string(slot) + " is outside " +
                                    std::to_string(kFirstSlot) + ".." + std::to_string(kLastSlot));
    }
}

void StudioStatusSource::set(StudioStatus status) {
    status_ = status;
    text_ = std::to_string(static_cast<int>(status));
    published_ = true;
    host_.publish(device_, slot_, text_);
}

void StudioStatusSource::setText(const std::string& text) {
    // Cleared first so that no earlier status survives: after set(transmit), setText("two") leaves
    // none, and so does "02", which is not exactly "2".
    status_.reset();
    // A text that is exactly one of the four numbers is that status.
    for (int value = 0; value <= 3; ++value) {
        if (text == std::to_string(value)) status_ = static_cast<StudioStatus>(value);
    }
    text_ = text;
    published_ = true;
    host_.publish(device_, slot_, text_);
}

std::string StudioStatusSource::summary() const {
    const std::string line = "studio " + std::to_string(device_) + ":" + std::to_string(slot_) + " ";
    // An empty `text_` could not tell this, since setText("") does publish.
    if (!published_) return line + "not published yet";
    if (status_) return line + studioStatusName(*status_) + " (" + text_ + ")";
    return line + "\"" + text_ + "\", not a status";
}

}  // namespace panelhost
