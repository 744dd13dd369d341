#include "panelhost/web/web_server.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include <httplib.h>

#include "panelhost/web/json_text.h"
#include "panelhost/web/web_assets.h"

namespace panelhost::web {

namespace {

// A page of ours only: its own scripts and styles, nothing inline, nothing
// framed, nothing sent elsewhere.
const char* const kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr size_t kLargestForm = 16 * 1024;

std::string messageJson(const std::string& message) {
    JsonWriter json;
    json.beginObject().key("ok").boolean(false).key("message").value(message).endObject();
    return json.text();
}

void refuse(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(messageJson(message), "application/json");
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string outcomeMessage(HostBridge::Outcome outcome) {
    switch (outcome) {
        case HostBridge::Outcome::busy: return "the run is busy: nothing was done; try again";
        case HostBridge::Outcome::closed: return "the run is ending: nothing was done";
        case HostBridge::Outcome::failed: return "the run could not carry it out";
        case HostBridge::Outcome::done: break;
    }
    return "";
}

}  // namespace

struct WebServer::Impl {
    ServerSettings settings;
    const RunToken& token;
    std::string runId;
    HostBridge& bridge;
    EventBroadcaster& broadcaster;
    PanelBackend& backend;

    httplib::Server server;
    std::thread listener;
    std::atomic<bool> listenerEnded{false};
    ServedAddress served;
    bool started = false;

    Impl(ServerSettings s, const RunToken& t, std::string id, HostBridge& b, EventBroadcaster& e, PanelBackend& p)
        : settings(std::move(s)), token(t), runId(std::move(id)), bridge(b), broadcaster(e), backend(p) {}

    void configure();
    void routes();
    httplib::Server::HandlerResponse guard(const httplib::Request& request, httplib::Response& response) const;
    void serveAsset(const std::string& name, httplib::Response& response) const;
    void serveEvents(httplib::Response& response);
    void serveAction(const std::string& action, const httplib::Request& request, httplib::Response& response);
};

void WebServer::Impl::configure() {
    const size_t workers = settings.workers;
    server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // A worker waiting on an idle kept-alive connection holds up stop() as
    // long as it waits: keep that short.
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_payload_max_length(kLargestForm);
    server.set_tcp_nodelay(true);
    // The library's default shares the port (SO_REUSEPORT): a second run on
    // the same port would bind too and take every other connection. Only a
    // port left in TIME_WAIT by a run before may be taken again.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_default_headers({
        {"Content-Security-Policy", kContentSecurityPolicy},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    });
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) { return guard(request, response); });
    // Statuses without a text of ours (no such path, a body too large) get one.
    const httplib::Server::HandlerWithResponse explain = [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* reason = response.status == 404   ? "no such page"
                             : response.status == 413 ? "the request is too large"
                                                      : "the request cannot be served";
        response.set_content(messageJson(reason), "application/json");
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(explain);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        refuse(response, 500, "the request could not be served");
    });
}

httplib::Server::HandlerResponse WebServer::Impl::guard(const httplib::Request& request,
                                                        httplib::Response& response) const {
    using Handled = httplib::Server::HandlerResponse;
    if (request.get_header_value_count("Host") != 1) {
        refuse(response, 421, "a request names its host once");
        return Handled::Handled;
    }
    const std::string host = request.get_header_value("Host");
    if (const std::optional<Refusal> refusal = checkHost(served, host)) {
        refuse(response, refusal->status, refusal->message);
        return Handled::Handled;
    }
    if (request.method == "GET" || request.method == "HEAD") return Handled::Unhandled;
    std::optional<std::string> origin;
    if (request.has_header("Origin")) origin = request.get_header_value("Origin");
    if (const std::optional<Refusal> refusal =
            checkChange(host, origin, request.get_header_value("X-Deckcue-Token"), token)) {
        refuse(response, refusal->status, refusal->message);
        return Handled::Handled;
    }
    return Handled::Unhandled;
}

void WebServer::Impl::serveAsset(const std::string& name, httplib::Response& response) const {
    const WebAsset* asset = findWebAsset(name);
    if (asset == nullptr) {
        refuse(response, 404, "no such page");
        return;
    }
    if (name == "index.html") {
        // Both are hex digits: nothing in them can leave the attribute.
        std::string page = replaced(asset->text(), "{{TOKEN}}", token.text());
        page = replaced(page, "{{RUN}}", runId);
        response.set_content(page, asset->contentType);
        return;
    }
    response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->contentType);
}

void WebServer::Impl::serveEvents(httplib::Response& response) {
    if (!broadcaster.openStream()) {
        response.set_header("Retry-After", "5");
        refuse(response, 503, "too many pages are open on this run; close one and reload");
        return;
    }
    // The stream's own state: the number it has reached, and whether the
    // reconnection delay went out.
    struct Stream {
        uint64_t seq = 0;
        bool begun = false;
    };
    auto stream = std::make_shared<Stream>();
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](size_t, httplib::DataSink& sink) {
            if (!stream->begun) {
                stream->begun = true;
                const std::string retry = "retry: " + std::to_string(settings.reconnectMs) + "\n\n";
                if (!sink.write(retry.data(), retry.size())) return false;
            }
            const EventBroadcaster::Next next = broadcaster.next(stream->seq, settings.heartbeat);
            if (next.closed) {
                sink.done();
                return true;
            }
            stream->seq = next.seq;
            return sink.write(next.events.data(), next.events.size());
        },
        [this](bool) { broadcaster.closeStream(); });
}

void WebServer::Impl::serveAction(const std::string& action, const httplib::Request& request,
                                  httplib::Response& response) {
    if (request.target.find('?') != std::string::npos) {
        refuse(response, 400, "the form goes in the request's body, not in its address");
        return;
    }
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
        refuse(response, 400, "send the form as application/x-www-form-urlencoded");
        return;
    }
    Form form;
    for (const auto& field : request.params) {
        if (!form.emplace(field.first, field.second).second) {
            refuse(response, 400, "the field " + jsonString(field.first.substr(0, 40)) + " is given twice");
            return;
        }
    }
    HostBridge::Outcome outcome = HostBridge::Outcome::done;
    const std::optional<ActionAnswer> answer = bridge.call<ActionAnswer>(
        [this, &action, &form] { return backend.act(action, form); }, settings.hostTakesUpWithin, outcome);
    if (!answer) {
        refuse(response, outcome == HostBridge::Outcome::failed ? 500 : 503, outcomeMessage(outcome));
        return;
    }
    response.status = answer->status;
    response.set_content(answer->json, "application/json");
}

void WebServer::Impl::routes() {
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) { serveAsset("index.html", response); });
    for (const char* name : {"panel.css", "panel.js"}) {
        const std::string file = name;
        server.Get("/" + file, [this, file](const httplib::Request&, httplib::Response& response) {
            serveAsset(file, response);
        });
    }
    server.Get("/events", [this](const httplib::Request&, httplib::Response& response) { serveEvents(response); });
    server.Get("/api/snapshot", [this](const httplib::Request&, httplib::Response& response) {
        const std::pair<uint64_t, std::string> snapshot = broadcaster.snapshot();
        if (snapshot.second.empty()) {
            refuse(response, 503, "the run has not shown its panel yet");
            return;
        }
        response.set_content(snapshot.second, "application/json");
    });
    server.Get("/timeline.svg", [this](const httplib::Request&, httplib::Response& response) {
        HostBridge::Outcome outcome = HostBridge::Outcome::done;
        const std::optional<std::string> svg =
            bridge.call<std::string>([this] { return backend.timelineSvg(); }, settings.hostTakesUpWithin, outcome);
        if (!svg) {
            refuse(response, outcome == HostBridge::Outcome::failed ? 500 : 503, outcomeMessage(outcome));
            return;
        }
        response.set_content(*svg, "image/svg+xml");
    });
    for (const char* action : {"studio", "fault", "instance"}) {
        const std::string name = action;
        server.Post("/api/" + name, [this, name](const httplib::Request& request, httplib::Response& response) {
            serveAction(name, request, response);
        });
    }
}

WebServer::WebServer(ServerSettings settings, const RunToken& token, std::string runId, HostBridge& bridge,
                     EventBroadcaster& broadcaster, PanelBackend& backend)
    : impl_(std::make_unique<Impl>(std::move(settings), token, std::move(runId), bridge, broadcaster, backend)) {
    impl_->configure();
    impl_->routes();
}

WebServer::~WebServer() { stop(); }

ServedAddress WebServer::start() {
    Impl& impl = *impl_;
    const std::string& host = impl.settings.host;
    const bool v6 = host.find(':') != std::string::npos;
    const std::string shown = (v6 ? "[" + host + "]" : host) + ":" + std::to_string(impl.settings.port);
    impl.server.set_address_family(v6 ? AF_INET6 : AF_INET);
    errno = 0;
    int port = impl.settings.port;
    if (port == 0) {
        port = impl.server.bind_to_any_port(host);
    } else if (!impl.server.bind_to_port(host, port)) {
        port = -1;
    }
    if (port <= 0) {
        const int why = errno;
        throw ListenError("the web panel cannot listen on " + shown +
                          (why != 0 ? std::string(": ") + std::strerror(why) : std::string()));
    }
    impl.served = ServedAddress{host, port};
    impl.started = true;
    impl.listener = std::thread([&impl] {
        impl.server.listen_after_bind();
        impl.listenerEnded = true;
    });
    // The server's stop() does nothing before its loop is running, so a
    // stop right after start() would leave the listener running for good:
    // start() returns once it runs (at once, in practice).
    while (!impl.server.is_running() && !impl.listenerEnded) std::this_thread::yield();
    return impl.served;
}

void WebServer::stop() {
    Impl& impl = *impl_;
    if (!impl.started) return;
    impl.started = false;
    // First what the workers may be waiting for, then the workers.
    impl.broadcaster.close();
    impl.bridge.close();
    impl.server.stop();
    if (impl.listener.joinable()) impl.listener.join();
}

}  // namespace panelhost::web
