// The live feed of the web panel, from the host's thread to every open
// page: the host publishes the whole snapshot and what changed in it (each
// publication numbered), and each page's event stream, on a server thread,
// waits here for the next number and writes it out as server-sent events.
//
// A stream that is new, or that fell so far behind that the changes it
// missed are no longer kept, gets the whole snapshot; otherwise every change
// it missed, in order. With nothing new for a heartbeat's time a stream gets
// a comment line, so that a page (and a proxy) sees the link is alive and a
// page that went away is found out by the failed write. After close(), every
// wait returns at once and no stream is opened.
//
// Memory: the snapshot and the last kKeptChanges changes, whatever the
// length of the run.
//
// Threads: publish() and close() from the host's thread, the rest from the
// server's; everything under one mutex, waits on a condition variable.
#ifndef PANELHOST_WEB_EVENT_BROADCASTER_H
#define PANELHOST_WEB_EVENT_BROADCASTER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace panelhost::web {

// One server-sent event: "event: NAME", "id: ID", a data line, a blank line.
// `data` must hold no line end (JSON as json_text.h writes it has none).
std::string sseEvent(const std::string& name, uint64_t id, const std::string& data);

class EventBroadcaster {
public:
    static constexpr size_t kKeptChanges = 64;

    // `maxStreams`: open streams beyond this are refused, so that open pages
    // never take every server thread.
    explicit EventBroadcaster(size_t maxStreams);

    // Host thread. The snapshot `full` at the next number, reached from the
    // one before by `change`.
    void publish(std::string full, std::string change);
    void close();

    // Server threads.
    bool openStream();   // false: too many open, or closed
    void closeStream();  // once for each openStream() that returned true
    // The number and the text of the latest snapshot ("" before the first).
    std::pair<uint64_t, std::string> snapshot() const;

    struct Next {
        std::string events;  // what to write: events, a heartbeat comment, or "" when closed
        uint64_t seq = 0;    // the number the stream has reached
        bool closed = false;
    };
    // What a stream that has reached `seq` (0: nothing yet) writes next:
    // at once when there is something newer, else after waiting for it up
    // to `heartbeat` (then a comment line).
    Next next(uint64_t seq, std::chrono::milliseconds heartbeat);

private:
    Next eventsAfter(uint64_t seq) const;  // with the mutex held

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t seq_ = 0;
    std::string full_;
    std::deque<std::pair<uint64_t, std::string>> changes_;
    size_t maxStreams_;
    size_t streams_ = 0;
    bool closed_ = false;
};

}  // namespace panelhost::web

#endif
