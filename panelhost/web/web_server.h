// The web panel's HTTP server (cpp-httplib) and its routes:
//
//   GET  /                 the page, with the run's token and id in it
//   GET  /panel.css, /panel.js   the page's assets (web_assets.h)
//   GET  /events           server-sent events: the snapshot, then its changes
//   GET  /api/snapshot     the latest snapshot, as JSON
//   GET  /timeline.svg     the last minutes of the run
//   POST /api/studio, /api/fault, /api/instance   the page's actions
//
// and nothing else: any other path is 404; nothing of the file system is
// served. Every request passes the Host check (421), every POST the origin
// and token checks (403), before anything is read or done
// (request_guard.h). A POST's fields come from its body only
// (application/x-www-form-urlencoded, each field once; else 400).
//
// Threads: the server runs its own listening thread and a pool of worker
// threads; no handler touches the host: the host's work goes through the
// HostBridge, the live feed comes from the EventBroadcaster. start() and
// stop() are called on the host's thread; stop() closes the broadcaster and
// the bridge first, so that no worker waits for the host while the host
// waits for the workers, and it returns once every thread is joined.
#ifndef PANELHOST_WEB_WEB_SERVER_H
#define PANELHOST_WEB_WEB_SERVER_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "panelhost/web/event_broadcaster.h"
#include "panelhost/web/host_bridge.h"
#include "panelhost/web/panel_backend.h"
#include "panelhost/web/request_guard.h"
#include "panelhost/web/run_token.h"

namespace panelhost::web {

struct ServerSettings {
    std::string host = "127.0.0.1";  // an address literal (IPv6 without brackets)
    int port = 0;                    // 0: a free one
    // Every open page holds one worker for its event stream; the pool keeps
    // kSpareWorkers more than the streams allowed, for the requests.
    size_t workers = 16;
    std::chrono::milliseconds hostTakesUpWithin{2000};  // else 503, nothing done
    std::chrono::milliseconds heartbeat{5000};
    int reconnectMs = 1000;  // the event stream's retry: for the page's reconnection
};

inline constexpr size_t kSpareWorkers = 4;

// The server cannot listen (an address in use or not the machine's).
class ListenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WebServer {
public:
    // None is owned; all must outlive the server.
    WebServer(ServerSettings settings, const RunToken& token, std::string runId, HostBridge& bridge,
              EventBroadcaster& broadcaster, PanelBackend& backend);
    ~WebServer();  // stop()
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and starts serving; the address bound (the port the system
    // gave). Throws ListenError.
    ServedAddress start();
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace panelhost::web

#endif
