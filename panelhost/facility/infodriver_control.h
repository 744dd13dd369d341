// What every recorder kind does alike with its place in the host: the check
// that its slot map fits there, and the control of its infodriver, taken,
// lost (the device turns internal) and regained.
//
// Threads: the host's. The Host must outlive an InfodriverControl, which
// lets go of the device when destroyed while in control.
#ifndef PANELHOST_FACILITY_INFODRIVER_CONTROL_H
#define PANELHOST_FACILITY_INFODRIVER_CONTROL_H

#include <cstdint>
#include <functional>
#include <string>

#include "panelhost/core/host.h"

namespace panelhost {

// Throws std::invalid_argument, naming `what` ("HyperDeck", "deck"), for a
// device below 1 or an offset that puts the slot map outside the host's
// slots or onto the watchdog slot.
void checkSlotMapPlace(const std::string& what, int32_t device, int32_t offset);

class InfodriverControl {
public:
    InfodriverControl(Host& host, int32_t device, SlotDriver& driver) : host_(host), device_(device), driver_(driver) {}
    // Detaches the driver while in control. Never throws.
    ~InfodriverControl();
    InfodriverControl(const InfodriverControl&) = delete;
    InfodriverControl& operator=(const InfodriverControl&) = delete;

    using Narrate = std::function<void(const std::string& line)>;

    bool inControl() const { return inControl_; }
    // Attaches the driver at the start, saying so; false when it already was.
    bool take(const Narrate& narrate);
    // The driver lets go of its infodriver (the device turns internal), and
    // takes it back; each says so, and is false when there was nothing to
    // do. Whoever regains it republishes what differs.
    bool lose(const Narrate& narrate);
    bool regain(const Narrate& narrate);

private:
    Host& host_;
    const int32_t device_;
    SlotDriver& driver_;
    bool inControl_ = false;
};

}  // namespace panelhost

#endif
