// A program that controls an infodriver (the simulated HyperDeck driver, for
// one): the host passes it every value a script writes to the device, and the
// driver decides what the device's slots then hold (Host::publish).
//
// A driver that does real I/O (a socket to a deck) runs like any other: on
// the host's thread only. It never calls the Host from a thread of its own,
// not even publish() or scheduleAfter(), and never blocks the host's thread
// (no blocking connect, read or write: the scripts, timers and every other
// driver wait while it does).
//
// How it gets its turn. The host has no way yet for an outside event to
// enter its loop: the run mode's loop (app/interactive_mode.cpp) waits only
// on standard input (app/input_wait.h), up to the host's next due event and
// at most 1 s, then calls runDue(); demo and scenario runs jump from event
// to event in virtual time and never wait at all. So today the driver polls:
// it keeps a task of its own with Host::scheduleAfter (a period of a few
// tens of ms), and in that task reads what a non-blocking socket has, acts
// on it and publishes, then schedules the next. What the automatic writes
// (onWrite) is queued in the driver and sent from there or from the next
// task. The scheduled task also keeps the run loop's waits short.
// The intended way, when polling costs too much latency: the host gains a
// call that registers a descriptor (a socket handle on Windows) and a
// handler; the run loop waits on those together with standard input and
// calls the handler on the host's thread, outside any script call, like a
// task. A driver that must block (name lookup, say) may do it on a thread of
// its own that hands its results over through a queue guarded by a mutex,
// which the driver's task drains on the host's thread.
//
// Virtual time does not wait for a real deck: a poll task at virtual 200 ms
// runs at once, whether or not the deck has answered. Virtual-time runs of
// such a driver talk to a deck emulator in the same process over a
// connection that delivers on the host's thread, so every run is the same.
//
// Ownership: the host never owns a driver (Host::attachDriver takes a
// reference) and must outlive it. The driver owns its socket, its queues
// and any thread; its destructor cancels its tasks (Host::cancel), stops and
// joins its thread, closes the socket and detaches itself while in control,
// so that nothing of it runs after it is gone.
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
