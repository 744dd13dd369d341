// The state of a deck that a recorder simulates itself (Recorder::model()):
// what its slots do not show while it is cut off from the deck or from its
// infodriver, for a soak's checks and the explorer.
//
// Threads: the recorder's (the host's).
#ifndef PANELHOST_FACILITY_DECK_MODEL_H
#define PANELHOST_FACILITY_DECK_MODEL_H

#include <cstdint>
#include <functional>
#include <string>

namespace panelhost {

class DeckModel {
public:
    virtual ~DeckModel() = default;

    // The connection text last published (or due, while not in control).
    virtual const std::string& connectionText() const = 0;
    virtual bool linkUp() const = 0;  // the text in lower case is "connected"
    virtual bool inControl() const = 0;
    virtual bool answering() const = 0;
    virtual bool inputVideo() const = 0;
    // A record command now would find a disk to record on: mounted, with
    // record time left.
    virtual bool hasRecordableDisk() const = 0;
    // From a record command to "record", for the next command.
    virtual int64_t recordDelayMs() const = 0;
    // The delay of the start under way, else of the next record command: a
    // changed setting applies to the next command only.
    virtual int64_t startDelayInEffectMs() const = 0;
    // How many times an operator has worked the front panel.
    virtual uint64_t operatorActions() const = 0;
    // Called, synchronously on the host's thread, at every call and task
    // that may change the state above, published or not: for a watcher that
    // reads the state only when it may have changed. Empty: none.
    virtual void setChangeWatcher(std::function<void()> watcher) = 0;
};

}  // namespace panelhost

#endif
