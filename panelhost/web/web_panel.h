// The live web status panel of `panelhost run --web`: everything the run
// mode needs of it in one place. It serves the page (web_server.h), keeps
// the page's view of the run (panel_feed.h), draws the last minutes
// (timeline_picture.h), and carries the page's actions into the console's
// command path (command_sink.h), each checked first (command_form.h).
//
// How an action reaches the host: the server runs on the run loop's own
// io_context, so the POST is read, checked (Host, Origin, token) and
// carried out on the host's thread as it arrives: the form becomes one
// console line and goes through the console like a typed line; what the
// console printed comes back as the answer. No thread, no queue: an action
// is done now or refused now.
//
// Threads and ownership: constructed, started, stopped and destroyed on the
// host's thread, which runs `io`; afterTurn() there after every turn of
// the run loop. While started its listener is work on `io`, so that the
// loop waits for the page's requests even with nothing else to wait for.
// The session, the console and `io` must outlive it.
#ifndef PANELHOST_WEB_WEB_PANEL_H
#define PANELHOST_WEB_WEB_PANEL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "panelhost/scenario/transmission_coverage.h"
#include "panelhost/session/run_session.h"
#include "panelhost/web/command_sink.h"

namespace panelhost::web {

struct WebPanelSettings {
    std::string host = "127.0.0.1";  // an address, or "localhost"
    int port = 0;                    // 0: a free one
    std::string title;               // the page's heading
};

class WebPanel {
public:
    // `coverage` is the run's, sampled before each afterTurn(); it must
    // outlive the panel.
    WebPanel(asio::io_context& io, session::RunSession& session, CommandSink& console,
             const scenario::CoverageWatch& coverage, WebPanelSettings settings);
    ~WebPanel();  // stop()
    WebPanel(const WebPanel&) = delete;
    WebPanel& operator=(const WebPanel&) = delete;

    // Starts serving. Returns the lines for the console: the address with
    // the token, then notes. Throws ListenError (web_server.h) when it
    // cannot listen, or for a host that is no address.
    std::vector<std::string> start();
    // After each turn of the run loop: the page hears what changed.
    void afterTurn();
    // Closes the listener and every live feed at once (web_server.h).
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace panelhost::web

#endif
