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
// How it gets its turn. `panelhost run` runs one asio::io_context on the
// host's thread (app/run_loop.h) and waits in it for everything at once:
// standard input (app/input_wait.h), a steady_timer set for the host's next
// due event (Host::nextDueMs), and whatever a driver starts on that same
// io_context (sockets, resolvers, timers of its own: the facility hands it
// over, FacilitySettings::io). A driver's completion handlers therefore run
// on the host's thread, outside any script call, one at a time, like a
// task; from them it may publish, schedule tasks and attach or detach, as
// from onWrite. After every handler, whichever it was, the loop fires what
// fell due (Host::runDue) and sets its timer for the host's next due event
// again, so a driver needs no call to ask for it, and nothing polls: with
// nothing due and nothing arriving, the thread sleeps in the io_context.
// What the automatic writes (onWrite) the driver starts sending at once
// (an asynchronous write) or queues behind what is in flight. A driver that
// must block (a name lookup, say) leaves it to Asio's asynchronous form,
// whose completion comes back through the io_context.
//
// Virtual time cannot wait for a real deck: demo and scenario runs jump
// from event to event and run no io_context, so the facility refuses a real
// deck there (facility/recorder_factory.h) rather than let a poll at
// virtual 200 ms pass before the deck could have answered.
//
// Ownership: the host never owns a driver (Host::attachDriver takes a
// reference) and must outlive it, as must the io_context. The driver owns
// its socket, its queues and any thread; its destructor cancels its tasks
// (Host::cancel), stops and joins its thread, closes the socket and
// detaches itself while in control, and leaves its handlers still queued in
// the io_context nothing to run, so that nothing of it runs after it is gone.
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
