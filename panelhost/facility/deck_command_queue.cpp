#include "panelhost/facility/deck_command_queue.h"

#include <utility>

namespace panelhost {

using Purpose = DeckCommand::Purpose;

bool DeckCommandQueue::push(DeckCommand command) {
    // A deck that answers slowly is dropped within the silence time, but a
    // writer faster than that must not pile commands up meanwhile.
    if (command.purpose == Purpose::user && waiting_.size() >= kMostWaiting) {
        narrate_(std::to_string(waiting_.size()) + " commands already wait for the deck: drops " + command.text);
        return false;
    }
    waiting_.push_back(std::move(command));
    return true;
}

bool DeckCommandQueue::query(DeckCommand command) {
    for (const DeckCommand& waiting : waiting_) {
        if (waiting.text == command.text) return false;
    }
    return push(std::move(command));
}

const DeckCommand* DeckCommandQueue::startNext(int64_t nowMs) {
    if (inFlight_ || waiting_.empty()) return nullptr;
    inFlight_ = std::move(waiting_.front());
    waiting_.pop_front();
    sentAtMs_ = lastSentMs_ = nowMs;
    return &*inFlight_;
}

std::optional<DeckCommand> DeckCommandQueue::answer(int code) {
    if (!inFlight_ || !inFlight_->answeredBy(code)) return std::nullopt;
    std::optional<DeckCommand> answered = std::move(inFlight_);
    inFlight_.reset();
    return answered;
}

bool DeckCommandQueue::setUpPending() const {
    if (inFlight_ && inFlight_->purpose == Purpose::setUp) return true;
    for (const DeckCommand& command : waiting_) {
        if (command.purpose == Purpose::setUp) return true;
    }
    return false;
}

void DeckCommandQueue::drop(const std::string& why) {
    if (inFlight_ && inFlight_->purpose == Purpose::user) {
        narrate_(why + " before the deck answered " + inFlight_->text);
    }
    for (const DeckCommand& command : waiting_) {
        if (command.purpose == Purpose::user) narrate_(why + ": " + command.text + " was not sent");
    }
    inFlight_.reset();
    waiting_.clear();
}

void DeckCommandQueue::restart(int64_t nowMs) {
    waiting_.clear();
    inFlight_.reset();
    lastSentMs_ = nowMs;
}

}  // namespace panelhost
