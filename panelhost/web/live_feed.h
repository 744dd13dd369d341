// The live feed of the web panel, from the host's thread to every open
// page: each page holds one viewer (a WebSocket, web_server.h), which gets
// the whole snapshot when it opens and then every change, as they are
// published, each a JSON message:
//
//   {"snapshot":{...}}   the whole panel (panel_feed.h)
//   {"change":{...}}     what changed since the message before
//   {"beat":N}           the link is alive
//   {"refused":"..."}    this page is not served (why), then the end
//
// Nothing is held for a viewer but what its link has not yet taken: a
// viewer with more than `backlog` messages not yet written gets no more
// changes until it has taken them all, and then the whole snapshot again,
// so that a page that reads slowly costs a bounded amount of memory and
// still ends up showing the panel as it is. A heartbeat (beat(), on a timer
// of the server while any viewer is open) tells each page that the link is
// alive; it also finds out a page gone without a word, whose link fails on
// the second write after it went (the server reads nothing from a page: its
// closing shows only so), so that it is freed within two beats.
//
// Threads and ownership: the host's thread only. The feed owns its viewers.
#ifndef PANELHOST_WEB_LIVE_FEED_H
#define PANELHOST_WEB_LIVE_FEED_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace panelhost::web {

// One page's link, as the server implements it.
class LiveViewer {
public:
    virtual ~LiveViewer() = default;
    // Queues `text` as one message; the server calls LiveFeed::written()
    // once it went out, LiveFeed::closed() when it failed.
    virtual void send(const std::string& text) = 0;
    // Ends the link now, whatever is still queued.
    virtual void close() = 0;
    // Ends the link once what is queued went out.
    virtual void finish() = 0;
};

class LiveFeed {
public:
    using ViewerId = uint64_t;

    struct Limits {
        size_t viewers = 200;  // pages served at once; the next ones are told why not
        size_t backlog = 8;    // messages queued for one viewer before it skips changes
    };

    LiveFeed() : LiveFeed(Limits{}) {}
    explicit LiveFeed(Limits limits) : limits_(limits) {}
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    // The snapshot `full`, reached from the one before by `change`.
    void publish(const std::string& full, const std::string& change);
    // The latest snapshot ("" before the first) and its number.
    const std::string& snapshot() const { return full_; }
    uint64_t seq() const { return seq_; }

    // A page's new link: 0 when it is refused (too many pages, or closed),
    // having been told why and closed. Otherwise it has been sent the
    // snapshot, when there is one.
    ViewerId open(std::unique_ptr<LiveViewer> viewer);
    void written(ViewerId id);  // one message of it went out
    void closed(ViewerId id);   // its link ended (it is not closed again)

    // Every viewer is told the link is alive.
    void beat();
    // Closes every viewer and refuses new ones.
    void close();

    size_t viewers() const { return viewers_.size(); }

    static std::string snapshotMessage(const std::string& full);
    static std::string changeMessage(const std::string& change);
    static std::string refusedMessage(const std::string& why);

private:
    struct Viewer {
        std::unique_ptr<LiveViewer> link;
        size_t queued = 0;
        bool behind = false;    // skipped a change: the snapshot when it has caught up
    };
    void sendTo(Viewer& viewer, const std::string& text);
    void drop(std::map<ViewerId, Viewer>::iterator at);

    Limits limits_;
    uint64_t seq_ = 0;
    std::string full_;
    std::map<ViewerId, Viewer> viewers_;
    ViewerId nextId_ = 1;
    uint64_t beats_ = 0;
    bool closed_ = false;
};

}  // namespace panelhost::web

#endif
