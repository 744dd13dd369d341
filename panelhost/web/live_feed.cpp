/*
 * Sends each publication to the viewers and steers by one count per viewer of messages not yet
 * written. sendTo() raises the count and written() lowers it; a viewer that reaches the backlog
 * skips changes until its count is back at zero. A refused link never enters the table, so it has
 * no count.
 */
#include "panelhost/web/live_feed.h"

#include "panelhost/web/json_text.h"

namespace panelhost::web {

std::string LiveFeed::snapshotMessage(const std::string& full) { return "{\"snapshot\":" + full + "}"; }
std::string LiveFeed::changeMessage(const std::string& change) { return "{\"change\":" + change + "}"; }
std::string LiveFeed::refusedMessage(const std::string& why) { return "{\"refused\":" + jsonString(why) + "}"; }

void LiveFeed::sendTo(Viewer& viewer, const std::string& text) {
    // Counted before the send, so a written() arriving during send() would already find the
    // message in the count.
    ++viewer.queued;
    viewer.link->send(text);
}

void LiveFeed::drop(std::map<ViewerId, Viewer>::iterator at) {
    // Out of the table first: closing may report back.
    std::unique_ptr<LiveViewer> link = std::move(at->second.link);
    viewers_.erase(at);
    link->close();
}

void LiveFeed::publish(const std::string& full, const std::string& change) {
    ++seq_;
    full_ = full;
    const std::string message = changeMessage(change);
    for (auto& entry : viewers_) {
        Viewer& viewer = entry.second;
        if (viewer.behind) continue;
        // With a backlog of 8, a viewer holding 8 unwritten messages misses this change. Later
        // ones are skipped too, even once there is room, because a change only makes sense after
        // the one before it.
        if (viewer.queued >= limits_.backlog) {
            viewer.behind = true;
            continue;
        }
        sendTo(viewer, message);
    }
}

LiveFeed::ViewerId LiveFeed::open(std::unique_ptr<LiveViewer> link) {
    if (closed_ || viewers_.size() >= limits_.viewers) {
        link->send(refusedMessage(closed_ ? "the run is ending"
                                          : "too many pages are open on this run (" +
                                                std::to_string(limits_.viewers) + "); close one and reload"));
        link->finish();
        // Ids start at 1, so 0 cannot be mistaken for a viewer.
        return 0;
    }
    const ViewerId id = nextId_++;
    Viewer& viewer = viewers_[id];
    viewer.link = std::move(link);
    if (!full_.empty()) sendTo(viewer, snapshotMessage(full_));
    return id;
}

void LiveFeed::written(ViewerId id) {
    const auto at = viewers_.find(id);
    // A report may come for a viewer already dropped from the table; it is ignored.
    if (at == viewers_.end()) return;
    Viewer& viewer = at->second;
    if (viewer.queued > 0) --viewer.queued;
    // Beats are counted as well, so they too must be written before the snapshot goes out. That
    // snapshot covers all the skipped changes at once.
    if (viewer.behind && viewer.queued == 0) {
        viewer.behind = false;
        sendTo(viewer, snapshotMessage(full_));
    }
}

void LiveFeed::closed(ViewerId id) { viewers_.erase(id); }

void LiveFeed::beat() {
    ++beats_;
    const std::string message = "{\"beat\":" + std::to_string(beats_) + "}";
    // A beat goes out even to a viewer that is behind: it is small, and the
    // page must hear that the link lives. One stuck with a full backlog is
    // found out by its writes' time limit.
    for (auto& entry : viewers_) {
        if (entry.second.queued < limits_.backlog) sendTo(entry.second, message);
    }
}

void LiveFeed::close() {
    // Set before the viewers are dropped, so an open() made while a link closes is refused and the
    // loop can come to an end.
    closed_ = true;
    while (!viewers_.empty()) drop(viewers_.begin());
}

}  // namespace panelhost::web
