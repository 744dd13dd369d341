// The web panel's HTTP server, served from the run loop's own io_context
// (RESTinio on standalone Asio; run_loop.h): no thread of its own, so that
// every request is answered on the host's thread as it arrives, and an
// action is carried out at once or refused, never queued for later. Routes:
//
//   GET  /                 the page, with the run's token and id in it
//   GET  /panel.css, /panel.js   the page's assets (web_assets.h)
//   GET  /live             the live feed, a WebSocket (live_feed.h)
//   GET  /api/snapshot     the latest snapshot, as JSON
//   GET  /timeline.svg     the last minutes of the run
//   POST /api/studio, /api/fault, /api/instance   the page's actions
//
// and nothing else: any other path is 404; nothing of the file system is
// served. Every request passes the Host check (421), every POST the origin
// and token checks (403), the live feed the origin check (403), before
// anything is read or done (request_guard.h). A POST's fields come from its
// body only (application/x-www-form-urlencoded, each field once; else 400).
//
// Limits, so that no client can hold the run or its panel: a request's
// headers and body (and an idle connection's wait for its next request)
// within `requestWithin`, a response's or a feed message's write within
// `writeWithin`, else the connection is closed; at most `pendingPerPeer`
// connections from one address that have not yet sent a whole request
// (peer_gate.h); at most `connections` at all; bodies over kLargestForm are
// 413 (over kLargestRead the connection is closed unanswered). stop()
// closes the listener and every live feed at once; what is left of the
// connections ends with the io_context, and nothing waits for any client.
//
// Threads and ownership: everything on the thread that runs `io` (the
// host's); nothing is owned. The io_context, the token, the feed and the
// backend must outlive the server; the server may be destroyed while the
// io_context still holds work of its connections, which finds it gone and
// does nothing.
#ifndef PANELHOST_WEB_WEB_SERVER_H
#define PANELHOST_WEB_WEB_SERVER_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include <asio/io_context.hpp>

#include "panelhost/web/live_feed.h"
#include "panelhost/web/panel_backend.h"
#include "panelhost/web/request_guard.h"
#include "panelhost/web/run_token.h"

namespace panelhost::web {

struct ServerSettings {
    std::string host = "127.0.0.1";  // an address literal (IPv6 without brackets)
    int port = 0;                    // 0: a free one
    std::chrono::milliseconds requestWithin{5000};
    std::chrono::milliseconds writeWithin{5000};
    size_t pendingPerPeer = 32;
    size_t connections = 512;
    std::chrono::milliseconds heartbeat{10000};  // the live feed's beat (live_feed.h)
};

inline constexpr size_t kLargestForm = 16 * 1024;
inline constexpr size_t kLargestRead = 256 * 1024;

// The server cannot listen (an address in use or not the machine's).
class ListenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WebServer {
public:
    WebServer(asio::io_context& io, ServerSettings settings, const RunToken& token, std::string runId,
              LiveFeed& feed, PanelBackend& backend);
    ~WebServer();  // stop()
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and starts serving; the address bound (the port the system
    // gave). Throws ListenError.
    ServedAddress start();
    void stop();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace panelhost::web

#endif
