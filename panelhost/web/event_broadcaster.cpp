#include "panelhost/web/event_broadcaster.h"

namespace panelhost::web {

std::string sseEvent(const std::string& name, uint64_t id, const std::string& data) {
    return "event: " + name + "\nid: " + std::to_string(id) + "\ndata: " + data + "\n\n";
}

EventBroadcaster::EventBroadcaster(size_t maxStreams) : maxStreams_(maxStreams) {}

void EventBroadcaster::publish(std::string full, std::string change) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++seq_;
        full_ = std::move(full);
        changes_.emplace_back(seq_, std::move(change));
        while (changes_.size() > kKeptChanges) changes_.pop_front();
    }
    changed_.notify_all();
}

void EventBroadcaster::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool EventBroadcaster::openStream() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || streams_ >= maxStreams_) return false;
    ++streams_;
    return true;
}

void EventBroadcaster::closeStream() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (streams_ > 0) --streams_;
}

std::pair<uint64_t, std::string> EventBroadcaster::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {seq_, full_};
}

EventBroadcaster::Next EventBroadcaster::eventsAfter(uint64_t seq) const {
    Next next;
    next.seq = seq_;
    // The changes kept run from changes_.front() to seq_; a stream that
    // needs one from before them (or is new) starts from the whole snapshot.
    const bool covered = seq != 0 && !changes_.empty() && changes_.front().first <= seq + 1;
    if (!covered) {
        next.events = sseEvent("snapshot", seq_, full_);
        return next;
    }
    for (const auto& change : changes_) {
        if (change.first > seq) next.events += sseEvent("change", change.first, change.second);
    }
    return next;
}

EventBroadcaster::Next EventBroadcaster::next(uint64_t seq, std::chrono::milliseconds heartbeat) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [&] { return closed_ || seq_ > seq; };
    if (!changed_.wait_for(lock, heartbeat, ready)) {
        Next beat;
        beat.events = ": still here\n\n";
        beat.seq = seq;
        return beat;
    }
    if (closed_) {
        Next end;
        end.closed = true;
        end.seq = seq;
        return end;
    }
    return eventsAfter(seq);
}

}  // namespace panelhost::web
