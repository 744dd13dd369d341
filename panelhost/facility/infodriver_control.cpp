/*
 * Keeps a recorder's place in the host: a range check on its slot offsets, and a flag that pairs
 * each attachDriver with one detachDriver. In take, lose and regain the flag changes after the
 * host call returns, so a call that throws leaves it as it was.
 */
#include "panelhost/facility/infodriver_control.h"

#include <stdexcept>

#include "panelhost/facility/deck_slot_texts.h"

namespace panelhost {

void checkSlotMapPlace(const std::string& what, int32_t device, int32_t offset) {
    if (device < 1) throw std::invalid_argument(what + " device " + std::to_string(device) + " is not 1 or more");
    // The whole map must lie in real slots and clear of the watchdog slot.
    const int64_t first = int64_t{offset} + hyperdeck::connectionSlot;
    // Summed in 64 bits, so an offset near the int32_t limit cannot wrap. Offset 0 gives slots
    // 1..50; offset 4046 gives 4047..4096 and is refused, as its last slot is the watchdog's.
    const int64_t last = int64_t{offset} + hyperdeck::clipCountSlot;
    if (first < kFirstSlot || last > kLastSlot ||
        (first <= hyperdeck::watchdogSlot && hyperdeck::watchdogSlot <= last)) {
        throw std::invalid_argument(what + " offset " + std::to_string(offset) + " puts its slots " +
                                    std::to_string(first) + ".." + std::to_string(last) + " outside " +
                                    std::to_string(kFirstSlot) + ".." + std::to_string(kLastSlot) +
                                    " or onto the watchdog slot " + std::to_string(hyperdeck::watchdogSlot));
    }
}

InfodriverControl::~InfodriverControl() {
    // An exception leaving a destructor would end the program.
    try {
        if (inControl_) host_.detachDriver(device_);
    } catch (...) {
        // Teardown goes on; the host is being taken down with us.
    }
}

bool InfodriverControl::take(const Narrate& narrate) {
    if (inControl_) return false;
    host_.attachDriver(device_, driver_);
    inControl_ = true;
    narrate("takes control of device " + std::to_string(device_));
    return true;
}

bool InfodriverControl::lose(const Narrate& narrate) {
    if (!inControl_) return false;
    host_.detachDriver(device_);
    inControl_ = false;
    narrate("loses control of device " + std::to_string(device_) + ": the infodriver is internal");
    return true;
}

// Same steps as take; the separate method exists for its narration.
bool InfodriverControl::regain(const Narrate& narrate) {
    if (inControl_) return false;
    host_.attachDriver(device_, driver_);
    inControl_ = true;
    narrate("controls device " + std::to_string(device_) + " again");
    return true;
}

}  // namespace panelhost
