// The web server on loopback with a stand-in for the run: what it serves
// and what it refuses, at the door (Host), for changes (Origin, token) and
// for forms, with nothing reaching the run for a refused request; the live
// stream's first event; and 503 with nothing done when the host is busy.
#include "panelhost/web/web_server.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <thread>
#include <vector>

namespace panelhost::web {
namespace {

class RecordingBackend final : public PanelBackend {
public:
    std::string timelineSvg() override { return "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"; }
    ActionAnswer act(const std::string& action, const Form& form) override {
        // Called on the host's thread only; read after the request's answer.
        acted.emplace_back(action, form);
        return ActionAnswer{200, "{\"ok\":true}"};
    }
    std::vector<std::pair<std::string, Form>> acted;
};

class WebServerTest : public ::testing::Test {
protected:
    explicit WebServerTest(bool hostRuns = true) {
        if (hostRuns) {
            guard.emplace(io.get_executor());
            host = std::thread([this] { io.run(); });
        }
        ServerSettings settings;
        settings.workers = 6;
        settings.hostTakesUpWithin = std::chrono::milliseconds(hostRuns ? 10000 : 50);
        settings.heartbeat = std::chrono::milliseconds(50);
        server = std::make_unique<WebServer>(settings, token, "run1", bridge, broadcaster, backend);
        served = server->start();
        client = std::make_unique<httplib::Client>("127.0.0.1", served.port);
        own = {{"Host", "127.0.0.1:" + std::to_string(served.port)}};
    }
    ~WebServerTest() override {
        server->stop();
        guard.reset();
        io.stop();
        if (host.joinable()) host.join();
    }

    httplib::Headers withToken(std::string value) const {
        httplib::Headers headers = own;
        headers.emplace("X-Deckcue-Token", std::move(value));
        return headers;
    }
    httplib::Result post(const std::string& path, const httplib::Headers& headers, const std::string& body,
                         const char* type = "application/x-www-form-urlencoded") {
        return client->Post(path.c_str(), headers, body, type);
    }

    const RunToken token{"0123456789abcdef0123456789abcdef"};
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::thread host;
    HostBridge bridge{io};
    EventBroadcaster broadcaster{6 - kSpareWorkers};
    RecordingBackend backend;
    std::unique_ptr<WebServer> server;
    ServedAddress served;
    std::unique_ptr<httplib::Client> client;
    httplib::Headers own;
};

TEST_F(WebServerTest, ServesThePageWithTheTokenAndItsAssetsAndNothingElse) {
    const httplib::Result page = client->Get("/", own);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<meta name=\"deckcue-token\" content=\"" + token.text() + "\">"), std::string::npos);
    EXPECT_NE(page->body.find("<meta name=\"deckcue-run\" content=\"run1\">"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    const httplib::Result script = client->Get("/panel.js", own);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    for (const char* path : {"/index.html", "/assets/panel.js", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                             "/panel.js/", "/api/", "/nothing"}) {
        const httplib::Result other = client->Get(path, own);
        ASSERT_TRUE(other) << path;
        EXPECT_EQ(other->status, 404) << path;
    }
}

TEST_F(WebServerTest, AnotherHostNameIsRefusedBeforeAnythingIsServed) {
    const httplib::Result page = client->Get("/", {{"Host", "rebound.example:" + std::to_string(served.port)}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 421);
    EXPECT_EQ(page->body.find(token.text()), std::string::npos) << "the token stays in the page";
    const httplib::Result action = post("/api/studio", withToken(token.text()), "automatic=a&status=2");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->status, 200) << "the same request at our own address goes through";
    httplib::Headers elsewhere = {{"Host", "rebound.example:" + std::to_string(served.port)},
                                  {"X-Deckcue-Token", token.text()}};
    const httplib::Result rebound = post("/api/studio", elsewhere, "automatic=a&status=2");
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 421);
    EXPECT_EQ(backend.acted.size(), 1u);
}

TEST_F(WebServerTest, AChangeWithoutTheTokenOrFromAnotherOriginIsRefusedAndNothingIsDone) {
    const struct {
        httplib::Headers headers;
        const char* why;
    } cases[] = {
        {own, "no token"},
        {withToken("0123456789abcdef0123456789abcdee"), "a wrong token"},
        {[&] {
             httplib::Headers h = withToken(token.text());
             h.emplace("Origin", "http://evil.example");
             return h;
         }(),
         "another site's page"},
    };
    for (const auto& c : cases) {
        const httplib::Result answer = post("/api/studio", c.headers, "automatic=a&status=2");
        ASSERT_TRUE(answer) << c.why;
        EXPECT_EQ(answer->status, 403) << c.why;
    }
    EXPECT_TRUE(backend.acted.empty());
}

TEST_F(WebServerTest, FormsComeWholeFromTheBodyOrAreRefused) {
    httplib::Headers headers = withToken(token.text());
    headers.emplace("Origin", "http://127.0.0.1:" + std::to_string(served.port));
    const httplib::Result good = post("/api/fault", headers, "automatic=studio1_rot&fault=disk&disk=1&value=empty");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    ASSERT_EQ(backend.acted.size(), 1u);
    EXPECT_EQ(backend.acted[0].first, "fault");
    EXPECT_EQ(backend.acted[0].second,
              (Form{{"automatic", "studio1_rot"}, {"fault", "disk"}, {"disk", "1"}, {"value", "empty"}}));

    const struct {
        std::string path, body, type;
        const char* why;
    } refused[] = {
        {"/api/studio", "automatic=a&status=2&status=3", "application/x-www-form-urlencoded", "a field twice"},
        {"/api/studio?status=2", "automatic=a", "application/x-www-form-urlencoded", "a field in the address"},
        {"/api/studio", "{\"status\":2}", "application/json", "not a form"},
    };
    for (const auto& c : refused) {
        const httplib::Result answer = post(c.path, headers, c.body, c.type.c_str());
        ASSERT_TRUE(answer) << c.why;
        EXPECT_EQ(answer->status, 400) << c.why << ": " << answer->body;
    }
    const httplib::Result huge = post("/api/studio", headers, "automatic=" + std::string(100000, 'a'));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_EQ(backend.acted.size(), 1u);
}

TEST_F(WebServerTest, TheEventStreamStartsWithItsRetryAndTheSnapshot) {
    const httplib::Result early = client->Get("/api/snapshot", own);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 503) << "nothing published yet";
    broadcaster.publish("{\"run\":\"run1\"}", "{}");
    std::string received;
    const httplib::Result stream = client->Get("/events", own, [&](const char* data, size_t length) {
        received.append(data, length);
        return received.find("}\n\n") == std::string::npos;  // enough once the snapshot is in
    });
    EXPECT_EQ(received.rfind("retry: 1000\n\nevent: snapshot\nid: 1\ndata: {\"run\":\"run1\"}\n\n", 0), 0u)
        << received;
    const httplib::Result snapshot = client->Get("/api/snapshot", own);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->body, "{\"run\":\"run1\"}");
}

TEST_F(WebServerTest, ASecondServerOnThePortIsRefusedRatherThanSharingIt) {
    ServerSettings settings;
    settings.port = served.port;
    WebServer second(settings, token, "run2", bridge, broadcaster, backend);
    EXPECT_THROW(second.start(), ListenError);
    const httplib::Result page = client->Get("/", own);
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("content=\"run1\""), std::string::npos) << "every request still reaches this run";
}

class BusyHost : public WebServerTest {
protected:
    BusyHost() : WebServerTest(false) {}
};

TEST_F(BusyHost, AnActionTheHostDoesNotTakeUpIs503AndNeverRuns) {
    const httplib::Result answer = post("/api/studio", withToken(token.text()), "automatic=a&status=2");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_NE(answer->body.find("nothing was done"), std::string::npos) << answer->body;
    io.run();  // the host's loop again: the withdrawn work does not run
    EXPECT_TRUE(backend.acted.empty());
}

}  // namespace
}  // namespace panelhost::web
