// A simulated HyperDeck driver: controls the recorder's infodriver, publishes
// the recorder's state there and acts on the record and stop commands that
// are written to it.
#ifndef DECKCUE_DEMO_SIM_HYPERDECK_H
#define DECKCUE_DEMO_SIM_HYPERDECK_H

#include <ostream>
#include <string>

#include "sim_host.h"

class SimHyperdeck final : public SlotOwner {
public:
    // The driver's slots, relative to its base offset.
    enum Slot { connection = 1, transport = 3, record = 5, disk1Media = 12, disk1Remaining = 14 };
    // Absolute, whatever the offset: the driver keeps it to itself.
    static const int watchdogSlot = 4096;

    SimHyperdeck(std::ostream& out, int device, int offset) : out_(out), device_(device), offset_(offset) {}

    // Takes control of the infodriver and publishes the recorder's state: a
    // connected deck, stopped, with a mounted disk 1 and 1200 of record time.
    void start(DemoHost& host) {
        host.attachOwner(device_, this);
        out_ << "  .. HyperDeck driver on device " << device_ << ", offset " << offset_
             << ": connected, stopped, disk 1 mounted with 1200 left\n";
        host.publish(device_, offset_ + connection, "connected");
        host.publish(device_, offset_ + transport, "stopped");
        host.publish(device_, offset_ + disk1Media, "mounted");
        host.publish(device_, offset_ + disk1Remaining, "1200");
    }

    void onWrite(DemoHost& host, int device, int slot, const std::string& value) override {
        if (slot == offset_ + record) {
            out_ << "  .. HyperDeck driver: records clip " << shown(value) << '\n';
            host.publish(device, slot, value);
            host.publish(device, offset_ + transport, "record");
        } else if (slot == offset_ + transport && value == "stop") {
            out_ << "  .. HyperDeck driver: stops the recorder\n";
            host.publish(device, offset_ + transport, "stopped");
        } else if (slot == watchdogSlot) {
            // A driver in control never sends the watchdog word back.
            out_ << "  .. HyperDeck driver: keeps slot " << watchdogSlot << " to itself\n";
        } else {
            out_ << "  .. HyperDeck driver: ignores " << shown(value) << " in slot " << slot << '\n';
        }
    }

private:
    std::ostream& out_;
    int device_;
    int offset_;
};

#endif
