#include "panelhost/web/web_server.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include <asio/steady_timer.hpp>
#include <restinio/all.hpp>
#include <restinio/websocket/websocket.hpp>

#include "panelhost/web/json_text.h"
#include "panelhost/web/peer_gate.h"
#include "panelhost/web/web_assets.h"

namespace panelhost::web {

namespace {

namespace ws = restinio::websocket::basic;

// A page of ours only: its own scripts and styles, nothing inline, nothing
// framed, nothing sent elsewhere (the live feed comes from the page's own
// address).
const char* const kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The door's two duties in one object, shared by the server's settings:
// the per-address cap at accept, and the connections' states for it.
class Doorkeeper {
public:
    explicit Doorkeeper(size_t pendingPerPeer) : gate_(pendingPerPeer) {}
    restinio::ip_blocker::inspection_result_t inspect(const restinio::ip_blocker::incoming_info_t& info) noexcept {
        return gate_.admits(info.remote_endpoint().address().to_string())
                   ? restinio::ip_blocker::inspection_result_t::allow
                   : restinio::ip_blocker::inspection_result_t::deny;
    }
    void state_changed(const restinio::connection_state::notice_t& notice) noexcept {
        try {
            const restinio::connection_state::cause_t cause = notice.cause();
            if (restinio::get_if<restinio::connection_state::accepted_t>(&cause) != nullptr) {
                gate_.accepted(notice.connection_id(), notice.remote_endpoint().address().to_string());
            } else {
                gate_.closed(notice.connection_id());  // closed, or a WebSocket now
            }
        } catch (...) {
            // Only an allocation can fail here; the count is then off by one.
        }
    }
    void requested(uint64_t connection) { gate_.requested(connection); }

private:
    PeerGate gate_;
};

struct PanelTraits : public restinio::default_single_thread_traits_t {
    using request_handler_t = restinio::default_request_handler_t;
    using ip_blocker_t = Doorkeeper;
    using connection_state_listener_t = Doorkeeper;
    static constexpr bool use_connection_count_limiter = true;
};

using HttpServer = restinio::http_server_t<PanelTraits>;

// A stopped server's connections may still be in the io_context, and each
// refers to the server's acceptor (its connection count): the server is
// kept until the io_context has let go of them, which it does before it
// destroys its services.
class RetiredServers final : public asio::execution_context::service {
public:
    static asio::execution_context::id id;
    explicit RetiredServers(asio::execution_context& context) : service(context) {}
    void keep(std::shared_ptr<HttpServer> server) { kept_.push_back(std::move(server)); }

private:
    void shutdown() override {}
    std::vector<std::shared_ptr<HttpServer>> kept_;
};

asio::execution_context::id RetiredServers::id;
using Request = restinio::request_handle_t;

const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 421: return "Misdirected Request";
        case 426: return "Upgrade Required";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

std::string messageJson(const std::string& message) {
    JsonWriter json;
    json.beginObject().key("ok").boolean(false).key("message").value(message).endObject();
    return json.text();
}

restinio::request_handling_status_t answer(const Request& request, int status, const std::string& type,
                                           std::string body) {
    request
        ->create_response(restinio::http_status_line_t{restinio::http_status_code_t{static_cast<uint16_t>(status)},
                                                       reasonOf(status)})
        .append_header(restinio::http_field::content_type, type)
        .append_header("Content-Security-Policy", kContentSecurityPolicy)
        .append_header("X-Content-Type-Options", "nosniff")
        .append_header("X-Frame-Options", "DENY")
        .append_header("Referrer-Policy", "no-referrer")
        .append_header(restinio::http_field::cache_control, "no-store")
        .set_body(std::move(body))
        .done();
    return restinio::request_accepted();
}

restinio::request_handling_status_t refuse(const Request& request, int status, const std::string& message) {
    return answer(request, status, "application/json", messageJson(message));
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The values of a header field, each as sent.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> valuesOf(const Request& request, const char* name) {
    std::vector<std::string> values;
    request->header().for_each_field([&](const restinio::http_header_field_t& field) {
        if (sameName(field.name(), name)) values.emplace_back(field.value());
    });
    return values;
}

std::optional<std::string> single(const Request& request, const char* name) {
    std::vector<std::string> values = valuesOf(request, name);
    if (values.size() != 1) return std::nullopt;
    return std::move(values.front());
}

}  // namespace

struct WebServer::Impl : public std::enable_shared_from_this<WebServer::Impl> {
    asio::io_context& io;
    ServerSettings settings;
    const RunToken& token;
    std::string runId;
    LiveFeed& feed;
    PanelBackend& backend;

    std::shared_ptr<Doorkeeper> door;
    std::unique_ptr<HttpServer> server;
    asio::steady_timer heartbeat;
    bool beating = false;
    bool serving = false;
    ServedAddress served;

    Impl(asio::io_context& context, ServerSettings s, const RunToken& t, std::string id, LiveFeed& f, PanelBackend& b)
        : io(context),
          settings(std::move(s)),
          token(t),
          runId(std::move(id)),
          feed(f),
          backend(b),
          door(std::make_shared<Doorkeeper>(settings.pendingPerPeer)),
          heartbeat(context) {}

    restinio::request_handling_status_t handle(const Request& request);
    restinio::request_handling_status_t serveAsset(const Request& request, const std::string& name) const;
    restinio::request_handling_status_t serveLive(const Request& request, const std::string& host);
    restinio::request_handling_status_t serveAction(const Request& request, const std::string& action);
    void beatLater();
};

// One page's live feed over its WebSocket. The link is shared with the
// socket's callbacks, which outlive the viewer when the feed drops it.
struct SocketLink {
    std::shared_ptr<ws::ws_t> socket;
    LiveFeed::ViewerId id = 0;
};

namespace {

class SocketViewer final : public LiveViewer {
public:
    SocketViewer(std::shared_ptr<SocketLink> link, std::weak_ptr<WebServer::Impl> server)
        : link_(std::move(link)), server_(std::move(server)) {}
    void send(const std::string& text) override;
    void close() override {
        if (!link_->socket) return;
        std::shared_ptr<ws::ws_t> socket = std::move(link_->socket);
        socket->kill();
    }
    void finish() override {
        if (!link_->socket) return;
        std::shared_ptr<ws::ws_t> socket = std::move(link_->socket);
        socket->shutdown();
    }

private:
    std::shared_ptr<SocketLink> link_;
    std::weak_ptr<WebServer::Impl> server_;
};

}  // namespace

void SocketViewer::send(const std::string& text) {
    if (!link_->socket) return;
    std::weak_ptr<WebServer::Impl> server = server_;
    std::shared_ptr<SocketLink> link = link_;
    link_->socket->send_message(
        ws::final_frame, ws::opcode_t::text_frame, restinio::writable_item_t{text},
        [server, link](const asio::error_code& error) {
            const std::shared_ptr<WebServer::Impl> impl = server.lock();
            const bool live = impl && impl->serving && link->id != 0;
            if (!error) {
                if (live) impl->feed.written(link->id);
                return;
            }
            // The page is gone (or its link stuck past the time limit).
            if (live) impl->feed.closed(link->id);
            link->id = 0;
            if (link->socket) {
                std::shared_ptr<ws::ws_t> socket = std::move(link->socket);
                socket->kill();
            }
        });
}

restinio::request_handling_status_t WebServer::Impl::serveAsset(const Request& request,
                                                                const std::string& name) const {
    const WebAsset* asset = findWebAsset(name);
    if (asset == nullptr) return refuse(request, 404, "no such page");
    if (name == "index.html") {
        // Both are hex digits: nothing in them can leave the attribute.
        std::string page = replaced(asset->text(), "{{TOKEN}}", token.text());
        page = replaced(page, "{{RUN}}", runId);
        return answer(request, 200, asset->contentType, std::move(page));
    }
    return answer(request, 200, asset->contentType,
                  std::string(reinterpret_cast<const char*>(asset->data), asset->size));
}

restinio::request_handling_status_t WebServer::Impl::serveLive(const Request& request, const std::string& host) {
    if (const std::optional<Refusal> refusal = checkFeedOrigin(host, single(request, "Origin"))) {
        return refuse(request, refusal->status, refusal->message);
    }
    if (restinio::http_connection_header_t::upgrade != request->header().connection() ||
        !request->header().has_field(restinio::http_field::sec_websocket_key)) {
        return refuse(request, 426, "the live feed is a WebSocket");
    }
    auto link = std::make_shared<SocketLink>();
    std::weak_ptr<Impl> self = weak_from_this();
    // Delayed, and never activated: nothing a page sends on its feed is
    // read. The page has nothing to say there, and a frame is read whole
    // into memory at the length its header gives, whatever that is.
    link->socket = ws::upgrade<PanelTraits>(*request, ws::activation_t::delayed,
                                            [](ws::ws_handle_t, ws::message_handle_t) {});
    link->id = feed.open(std::make_unique<SocketViewer>(link, self));
    if (link->id != 0) beatLater();
    return restinio::request_accepted();
}

void WebServer::Impl::beatLater() {
    if (beating || !serving) return;
    beating = true;
    heartbeat.expires_after(settings.heartbeat);
    std::weak_ptr<Impl> self = weak_from_this();
    heartbeat.async_wait([self](const std::error_code& error) {
        const std::shared_ptr<Impl> impl = self.lock();
        if (error || !impl || !impl->serving) return;
        impl->beating = false;
        impl->feed.beat();
        // Nothing ticks while no page is open.
        if (impl->feed.viewers() > 0) impl->beatLater();
    });
}

restinio::request_handling_status_t WebServer::Impl::serveAction(const Request& request, const std::string& action) {
    if (!request->header().query().empty() || request->header().request_target().find('?') != std::string::npos) {
        return refuse(request, 400, "the form goes in the request's body, not in its address");
    }
    const std::string type = request->header().get_field_or(restinio::http_field::content_type, "");
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0) {
        return refuse(request, 400, "send the form as application/x-www-form-urlencoded");
    }
    if (request->body().size() > kLargestForm) return refuse(request, 413, "the request is too large");
    const auto fields =
        restinio::try_parse_query<restinio::parse_query_traits::x_www_form_urlencoded>(request->body());
    if (!fields) return refuse(request, 400, "the form cannot be read");
    Form form;
    for (const auto& field : *fields) {
        const std::string name(field.first.data(), field.first.size());
        if (!form.emplace(name, std::string(field.second.data(), field.second.size())).second) {
            return refuse(request, 400, "the field " + jsonString(name.substr(0, 40)) + " is given twice");
        }
    }
    // On the host's thread, now: done, or refused with its reason.
    ActionAnswer result;
    try {
        result = backend.act(action, form);
    } catch (const std::exception&) {
        return refuse(request, 500, "the run could not carry it out");
    }
    return answer(request, result.status, "application/json", result.json);
}

restinio::request_handling_status_t WebServer::Impl::handle(const Request& request) {
    door->requested(request->connection_id());
    const std::optional<std::string> host = single(request, "Host");
    if (!host) return refuse(request, 421, "a request names its host once");
    if (const std::optional<Refusal> refusal = checkHost(served, *host)) {
        return refuse(request, refusal->status, refusal->message);
    }
    const std::string path(request->header().path());
    const restinio::http_method_id_t method = request->header().method();
    const bool get = method == restinio::http_method_get();
    const bool post = method == restinio::http_method_post();

    if (path == "/api/studio" || path == "/api/fault" || path == "/api/instance") {
        if (!post) return refuse(request, 405, "an action is a POST");
        const std::optional<std::string> origin = single(request, "Origin");
        if (valuesOf(request, "Origin").size() > 1) return refuse(request, 403, "refused: more than one Origin");
        if (const std::optional<Refusal> refusal =
                checkChange(*host, origin, single(request, "X-Deckcue-Token").value_or(""), token)) {
            return refuse(request, refusal->status, refusal->message);
        }
        return serveAction(request, path.substr(5));
    }
    const bool known = path == "/" || path == "/panel.css" || path == "/panel.js" || path == "/live" ||
                       path == "/api/snapshot" || path == "/timeline.svg";
    if (!known) return refuse(request, 404, "no such page");
    if (!get) return refuse(request, 405, "only GET is served here");
    if (path == "/") return serveAsset(request, "index.html");
    if (path == "/live") return serveLive(request, *host);
    if (path == "/api/snapshot") {
        if (feed.snapshot().empty()) return refuse(request, 503, "the run has not shown its panel yet");
        return answer(request, 200, "application/json", feed.snapshot());
    }
    if (path == "/timeline.svg") {
        try {
            return answer(request, 200, "image/svg+xml", backend.timelineSvg());
        } catch (const std::exception&) {
            return refuse(request, 500, "the timeline could not be drawn");
        }
    }
    return serveAsset(request, path.substr(1));
}

WebServer::WebServer(asio::io_context& io, ServerSettings settings, const RunToken& token, std::string runId,
                     LiveFeed& feed, PanelBackend& backend)
    : impl_(std::make_shared<Impl>(io, std::move(settings), token, std::move(runId), feed, backend)) {}

WebServer::~WebServer() { stop(); }

ServedAddress WebServer::start() {
    Impl& impl = *impl_;
    const std::string& host = impl.settings.host;
    const bool v6 = host.find(':') != std::string::npos;
    const std::string shown = (v6 ? "[" + host + "]" : host) + ":" + std::to_string(impl.settings.port);
    std::error_code invalid;
    const asio::ip::address address = asio::ip::make_address(host, invalid);
    if (invalid) throw ListenError("the web panel cannot listen on " + shown + ": not an address");

    std::weak_ptr<Impl> self = impl_;
    int bound = 0;
    restinio::server_settings_t<PanelTraits> server;
    server.protocol(v6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4())
        .address(address)
        .port(static_cast<uint16_t>(impl.settings.port))
        .acceptor_post_bind_hook([&bound](asio::ip::tcp::acceptor& acceptor) {
            bound = acceptor.local_endpoint().port();
        })
        // Time limits are checked this often: a tenth of the shortest, so
        // that each holds to within a tenth.
        .timer_manager(std::min(impl.settings.requestWithin, impl.settings.writeWithin) / 10)
        .read_next_http_message_timelimit(impl.settings.requestWithin)
        .write_http_response_timelimit(impl.settings.writeWithin)
        .handle_request_timeout(impl.settings.writeWithin)
        .max_parallel_connections(impl.settings.connections)
        .incoming_http_msg_limits(restinio::incoming_http_msg_limits_t{}
                                      .max_url_size(4096)
                                      .max_field_name_size(256)
                                      .max_field_value_size(8192)
                                      .max_field_count(100)
                                      .max_body_size(kLargestRead))
        .ip_blocker(impl.door)
        .connection_state_listener(impl.door)
        .request_handler([self](Request request) {
            const std::shared_ptr<Impl> owner = self.lock();
            if (!owner || !owner->serving) return restinio::request_rejected();
            try {
                return owner->handle(request);
            } catch (const std::exception&) {
                return restinio::request_rejected();  // the connection closes unanswered
            }
        });
    try {
        impl.server = std::make_unique<HttpServer>(restinio::external_io_context(impl.io), std::move(server));
        impl.server->open_sync();
    } catch (const std::exception& error) {
        impl.server.reset();
        throw ListenError("the web panel cannot listen on " + shown + ": " + error.what());
    }
    impl.served = ServedAddress{host, bound};
    impl.serving = true;
    return impl.served;
}

void WebServer::stop() {
    Impl& impl = *impl_;
    if (!impl.serving) return;
    impl.serving = false;
    impl.heartbeat.cancel();
    impl.feed.close();
    // The listener closes here; a connection still open finds the server
    // gone at its next turn, and closes with the io_context at the latest.
    impl.server->close_sync();
    asio::use_service<RetiredServers>(static_cast<asio::execution_context&>(impl.io))
        .keep(std::shared_ptr<HttpServer>(std::move(impl.server)));
}

}  // namespace panelhost::web
