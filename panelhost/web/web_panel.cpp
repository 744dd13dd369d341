#include "panelhost/web/web_panel.h"

#include <chrono>
#include <optional>

#include "panelhost/scenario/timeline_picture.h"
#include "panelhost/web/live_feed.h"
#include "panelhost/web/panel_feed.h"
#include "panelhost/web/request_guard.h"
#include "panelhost/web/run_actions.h"
#include "panelhost/web/run_token.h"
#include "panelhost/web/style_table.h"
#include "panelhost/web/web_server.h"

namespace panelhost::web {

namespace {

// The page's timeline: the last minutes, and nothing older kept.
constexpr int64_t kTimelineWindowMs = 5 * 60 * 1000;

ServerSettings listenSettings(const WebPanelSettings& settings) {
    ServerSettings server;
    // The server checks every Host header against an address; a name other
    // than localhost would be looked up, and could stand for anything.
    server.host = settings.host == "localhost" ? "127.0.0.1" : settings.host;
    if (!isAddressLiteral(server.host)) {
        throw ListenError("--web takes an address such as 127.0.0.1 or 0.0.0.0, not the name " + server.host);
    }
    server.port = settings.port;
    return server;
}

}  // namespace

struct WebPanel::Impl {
    WebPanelSettings settings;
    RunToken token = RunToken::generate();
    // Not secret: tells a page that the run behind its address is a new one.
    std::string runId = RunToken::generate().text().substr(0, 16);
    StyleTable styles;
    LiveFeed live;
    PanelFeed feed;
    scenario::TimelinePicture picture;
    // Drawn once for each state of the feed (and at most once a second as
    // time moves on), however many pages ask.
    std::optional<uint64_t> drawnAt;
    std::chrono::steady_clock::time_point drawnWhen;
    std::string drawn;
    RunActions actions;
    WebServer server;

    Impl(asio::io_context& io, session::RunSession& session, CommandSink& console,
         const scenario::CoverageWatch& coverage, WebPanelSettings given)
        : settings(std::move(given)),
          styles(StyleTable::read(session.host().settings().facilityDir)),
          feed(session, live, coverage, PanelFeed::Header{runId, settings.title, styles.json()}),
          picture(session, scenario::TimelinePicture::Options{kTimelineWindowMs, settings.title}),
          actions(session, console, [this] { return timeline(); }),
          server(io, listenSettings(settings), token, runId, live, actions) {}

    const std::string& timeline() {
        const auto now = std::chrono::steady_clock::now();
        if (drawnAt != live.seq() || now - drawnWhen >= std::chrono::seconds(1)) {
            drawn = picture.svg();
            drawnAt = live.seq();
            drawnWhen = now;
        }
        return drawn;
    }
};

WebPanel::WebPanel(asio::io_context& io, session::RunSession& session, CommandSink& console,
                   const scenario::CoverageWatch& coverage, WebPanelSettings settings)
    : impl_(std::make_unique<Impl>(io, session, console, coverage, std::move(settings))) {}

WebPanel::~WebPanel() { stop(); }

std::vector<std::string> WebPanel::start() {
    Impl& impl = *impl_;
    // The first page to open finds the panel as it stands.
    impl.feed.afterTurn();
    const ServedAddress served = impl.server.start();
    std::vector<std::string> lines;
    lines.push_back("Web panel: " + panelUrl(served) + " (token " + impl.token.text() + ")");
    if (!isLoopbackAddress(served.host)) {
        lines.push_back("  note: the web panel listens beyond this machine (" + served.host +
                        "): whoever can reach it can open the page, and with it act on the run");
    }
    for (const std::string& note : impl.styles.notes()) lines.push_back("  note: " + note);
    return lines;
}

void WebPanel::afterTurn() { impl_->feed.afterTurn(); }

void WebPanel::stop() { impl_->server.stop(); }

}  // namespace panelhost::web
