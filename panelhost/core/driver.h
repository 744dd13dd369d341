// A program that controls an infodriver (the simulated HyperDeck driver, for
// one): the host passes it every value a script writes to the device, and the
// driver decides what the device's slots then hold (Host::publish).
#ifndef PANELHOST_CORE_DRIVER_H
#define PANELHOST_CORE_DRIVER_H

#include <cstdint>
#include <string>

namespace panelhost {

class Host;

class SlotDriver {
public:
    virtual ~SlotDriver() = default;
    // A script wrote `value` (the text between the command's quotes, exactly
    // as sent) to `slot` of the driver's `device`, with the IW flag.
    // Runs on the host's thread, never inside a call into a script: the host
    // queues the write and calls this after the writing call has returned,
    // in order with everything else that call caused. The driver may publish,
    // schedule tasks and attach or detach drivers from here; what it publishes
    // reaches the scripts after this returns. The text is valid only during
    // the call.
    virtual void onWrite(Host& host, int32_t device, int32_t slot, const std::string& value, bool flag) = 0;
};

}  // namespace panelhost

#endif
