// The commands waiting for a deck and the one in flight: a deck answers
// every command with one reply, in order, so one goes out at a time and
// waits for its answer (deck_command.h says which replies answer it).
//
// A writer faster than the deck cannot pile commands up: past the 64
// already waiting, a command the automatic or a fault asked for is dropped
// (narrated). One waiting copy of a query serves every reason to ask it.
// A lost link drops what was not answered, narrating the commands that were
// asked for.
//
// Pure state: no sockets, no clock of its own (times are given).
#ifndef PANELHOST_FACILITY_DECK_COMMAND_QUEUE_H
#define PANELHOST_FACILITY_DECK_COMMAND_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "panelhost/facility/deck_command.h"

namespace panelhost {

class DeckCommandQueue {
public:
    using Narrate = std::function<void(const std::string& line)>;
    static constexpr std::size_t kMostWaiting = 64;

    explicit DeckCommandQueue(Narrate narrate) : narrate_(std::move(narrate)) {}

    // Queues it; false (narrated) for a user's command past kMostWaiting.
    bool push(DeckCommand command);
    // Queues a query unless a waiting one has its text; false when one has.
    bool query(DeckCommand command);

    // The next command, now in flight and sent at `nowMs`; null while one is
    // in flight or none waits.
    const DeckCommand* startNext(int64_t nowMs);
    // The command in flight when a reply of `code` answers it (taken out of
    // flight); none for a reply that answers nothing asked.
    std::optional<DeckCommand> answer(int code);

    const std::optional<DeckCommand>& inFlight() const { return inFlight_; }
    bool idle() const { return !inFlight_ && waiting_.empty(); }
    std::size_t waiting() const { return waiting_.size(); }
    // A command of a link's set-up waits or is in flight.
    bool setUpPending() const;
    int64_t sentAtMs() const { return sentAtMs_; }      // of the command in flight
    int64_t lastSentMs() const { return lastSentMs_; }  // of any command

    // A lost link: everything goes; a user's command is narrated with `why`.
    void drop(const std::string& why);
    // A new link: everything goes unsaid, and nothing counts as sent before `nowMs`.
    void restart(int64_t nowMs);

private:
    Narrate narrate_;
    std::deque<DeckCommand> waiting_;
    std::optional<DeckCommand> inFlight_;
    int64_t sentAtMs_ = 0;
    int64_t lastSentMs_ = 0;
};

}  // namespace panelhost

#endif
