// The web server on loopback with a stand-in for the run, its io_context run
// on a thread of the test's as the run loop runs it: what it serves and
// what it refuses, at the door (Host), for changes (Origin, token), for the
// live feed (Origin) and for forms, with nothing reaching the run for a
// refused request; the live feed; and the limits: slow clients closed and
// capped while actions are answered at once, a hundred pages at once, and
// stop() ending every feed at once.
#include "panelhost/web/web_server.h"

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "tests/panelhost/web/loopback_client.h"

namespace panelhost::web {
namespace {

using testing::Connection;
using testing::fetch;
using testing::Headers;
using testing::Reply;
using testing::requestText;

class RecordingBackend final : public PanelBackend {
public:
    std::string timelineSvg() override { return "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"; }
    ActionAnswer act(const std::string& action, const Form& form) override {
        // Called on the loop's thread only; read after the request's answer.
        acted.emplace_back(action, form);
        return ActionAnswer{200, "{\"ok\":true}"};
    }
    std::vector<std::pair<std::string, Form>> acted;
};

class WebServerTest : public ::testing::Test {
protected:
    explicit WebServerTest(ServerSettings settings = {}, LiveFeed::Limits limits = {}) : feed(limits) {
        server = std::make_unique<WebServer>(io, settings, token, "run1", feed, backend);
        served = server->start();
        loop = std::thread([this] { io.run(); });
        own = {{"Host", "127.0.0.1:" + std::to_string(served.port)}};
    }
    ~WebServerTest() override {
        onLoop([this] { server->stop(); });
        guard.reset();
        io.stop();
        loop.join();
    }

    // Runs `work` on the loop's thread and waits for it.
    void onLoop(std::function<void()> work) {
        std::promise<void> done;
        asio::post(io, [&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }

    Headers withToken(const std::string& value) const {
        Headers headers = own;
        headers.emplace_back("X-Deckcue-Token", value);
        return headers;
    }
    Headers ownOrigin() const {
        Headers headers = own;
        headers.emplace_back("Origin", "http://127.0.0.1:" + std::to_string(served.port));
        return headers;
    }
    Reply get(const std::string& path, const Headers& headers) { return fetch(served.port, "GET", path, headers); }
    Reply post(const std::string& path, const Headers& headers, const std::string& body,
               const std::string& type = "application/x-www-form-urlencoded") {
        Headers all = headers;
        all.emplace_back("Content-Type", type);
        return fetch(served.port, "POST", path, all, body);
    }
    std::unique_ptr<Connection> openFeed() {
        auto page = std::make_unique<Connection>(served.port);
        EXPECT_EQ(page->upgrade("/live", ownOrigin()).status, 101);
        return page;
    }
    // A client that has sent part of a request's headers and nothing more.
    std::unique_ptr<Connection> slowClient() {
        auto slow = std::make_unique<Connection>(served.port);
        slow->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        return slow;
    }

    const RunToken token{"0123456789abcdef0123456789abcdef"};
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    LiveFeed feed;
    RecordingBackend backend;
    std::unique_ptr<WebServer> server;
    ServedAddress served;
    std::thread loop;
    Headers own;
};

TEST_F(WebServerTest, ServesThePageWithTheTokenAndItsAssetsAndNothingElse) {
    Reply page = get("/", own);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<meta name=\"deckcue-token\" content=\"" + token.text() + "\">"), std::string::npos);
    EXPECT_NE(page.body.find("<meta name=\"deckcue-run\" content=\"run1\">"), std::string::npos);
    EXPECT_NE(page.headers["content-security-policy"].find("script-src 'self'"), std::string::npos);
    Reply script = get("/panel.js", own);
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.headers["content-type"], "text/javascript; charset=utf-8");
    for (const char* path : {"/index.html", "/assets/panel.js", "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                             "/panel.js/", "/api/", "/nothing"}) {
        EXPECT_EQ(get(path, own).status, 404) << path;
    }
}

TEST_F(WebServerTest, AnotherHostNameIsRefusedBeforeAnythingIsServed) {
    const Reply page = get("/", {{"Host", "rebound.example:" + std::to_string(served.port)}});
    EXPECT_EQ(page.status, 421);
    EXPECT_EQ(page.body.find(token.text()), std::string::npos) << "the token stays in the page";
    EXPECT_EQ(get("/", {}).status, 421) << "no Host at all";
    EXPECT_EQ(post("/api/studio", withToken(token.text()), "automatic=a&status=2").status, 200)
        << "the same request at our own address goes through";
    const Reply rebound = post("/api/studio",
                               {{"Host", "rebound.example:" + std::to_string(served.port)},
                                {"X-Deckcue-Token", token.text()}},
                               "automatic=a&status=2");
    EXPECT_EQ(rebound.status, 421);
    EXPECT_EQ(backend.acted.size(), 1u);
}

TEST_F(WebServerTest, AChangeWithoutTheTokenOrFromAnotherOriginIsRefusedAndNothingIsDone) {
    Headers elsewhere = withToken(token.text());
    elsewhere.emplace_back("Origin", "http://evil.example");
    const struct {
        Headers headers;
        const char* why;
    } cases[] = {
        {own, "no token"},
        {withToken("0123456789abcdef0123456789abcdee"), "a wrong token"},
        {elsewhere, "another site's page"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(post("/api/studio", c.headers, "automatic=a&status=2").status, 403) << c.why;
    }
    EXPECT_EQ(get("/api/studio", withToken(token.text())).status, 405);
    EXPECT_TRUE(backend.acted.empty());
}

TEST_F(WebServerTest, FormsComeWholeFromTheBodyOrAreRefused) {
    Headers headers = ownOrigin();
    headers.emplace_back("X-Deckcue-Token", token.text());
    const Reply good = post("/api/fault", headers, "automatic=studio1_rot&fault=disk&disk=1&value=empty");
    EXPECT_EQ(good.status, 200);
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
        {"/api/studio", "automatic=%zz", "application/x-www-form-urlencoded", "a broken escape"},
    };
    for (const auto& c : refused) {
        const Reply answer = post(c.path, headers, c.body, c.type);
        EXPECT_EQ(answer.status, 400) << c.why << ": " << answer.body;
    }
    const Reply huge = post("/api/studio", headers, "automatic=" + std::string(100000, 'a'));
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(backend.acted.size(), 1u);
}

TEST_F(WebServerTest, TheLiveFeedStartsWithTheSnapshotAndFollowsEveryChange) {
    EXPECT_EQ(get("/api/snapshot", own).status, 503) << "nothing published yet";
    onLoop([this] { feed.publish("{\"run\":\"run1\"}", "{}"); });
    const std::unique_ptr<Connection> page = openFeed();
    EXPECT_EQ(page->readMessage(), "{\"snapshot\":{\"run\":\"run1\"}}");
    onLoop([this] { feed.publish("{\"run\":\"run1\",\"n\":2}", "{\"n\":2}"); });
    EXPECT_EQ(page->readMessage(), "{\"change\":{\"n\":2}}");
    EXPECT_EQ(get("/api/snapshot", own).body, "{\"run\":\"run1\",\"n\":2}");
}

TEST_F(WebServerTest, TheLiveFeedIsForThisPanelsOwnPageOnly) {
    Headers elsewhere = own;
    elsewhere.emplace_back("Origin", "http://evil.example");
    const struct {
        Headers headers;
        int status;
        const char* why;
    } cases[] = {
        {own, 403, "no Origin"},
        {elsewhere, 403, "another site's page"},
        {{{"Host", "rebound.example:" + std::to_string(served.port)},
          {"Origin", "http://rebound.example:" + std::to_string(served.port)}},
         421,
         "a name rebound to this address"},
    };
    for (const auto& c : cases) {
        Connection page(served.port);
        EXPECT_EQ(page.upgrade("/live", c.headers).status, c.status) << c.why;
    }
    EXPECT_EQ(get("/live", ownOrigin()).status, 426) << "not a WebSocket";
    onLoop([this] { EXPECT_EQ(feed.viewers(), 0u); });
}

// The resident memory of this process, in KiB.
long residentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

TEST_F(WebServerTest, WhatAPageSendsOnItsFeedIsNeverReadWhateverLengthItClaims) {
    onLoop([this] { feed.publish("{\"n\":1}", "{}"); });
    const std::unique_ptr<Connection> page = openFeed();
    ASSERT_EQ(page->readMessage(), "{\"snapshot\":{\"n\":1}}");
    const long before = residentKib();
    // Masked text frames that say they hold 512 MiB.
    for (int i = 0; i < 4; ++i) page->write(std::string("\x81\xff\0\0\0\0\x20\0\0\0\0\0\0\0", 14));
    onLoop([this] { feed.publish("{\"n\":2}", "{\"n\":2}"); });
    EXPECT_EQ(page->readMessage(), "{\"change\":{\"n\":2}}") << "the feed goes on";
    EXPECT_LT(residentKib() - before, 64 * 1024) << "memory for what was never sent";
}

TEST_F(WebServerTest, ASecondServerOnThePortIsRefusedRatherThanSharingIt) {
    ServerSettings settings;
    settings.port = served.port;
    LiveFeed otherFeed;
    WebServer second(io, settings, token, "run2", otherFeed, backend);
    EXPECT_THROW(second.start(), ListenError);
    EXPECT_NE(get("/", own).body.find("content=\"run1\""), std::string::npos) << "every request still reaches this run";
}

TEST_F(WebServerTest, AHundredPagesAreServedAndAnActionIsAnsweredAtOnce) {
    onLoop([this] { feed.publish("{\"n\":1}", "{}"); });
    std::vector<std::unique_ptr<Connection>> pages;
    for (int i = 0; i < 100; ++i) {
        pages.push_back(openFeed());
        ASSERT_EQ(pages.back()->readMessage(), "{\"snapshot\":{\"n\":1}}") << "page " << i;
    }
    EXPECT_EQ(post("/api/studio", withToken(token.text()), "automatic=a&status=2").status, 200);
    onLoop([this] { feed.publish("{\"n\":2}", "{\"n\":2}"); });
    for (const auto& page : pages) EXPECT_EQ(page->readMessage(), "{\"change\":{\"n\":2}}");
}

ServerSettings quickBeats() {
    ServerSettings settings;
    settings.heartbeat = std::chrono::milliseconds(100);
    return settings;
}

class Heartbeat : public WebServerTest {
protected:
    Heartbeat() : WebServerTest(quickBeats()) {}
};

TEST_F(Heartbeat, EveryPageHearsTheBeatAndOneGoneWithoutAWordIsFreedByIt) {
    const std::unique_ptr<Connection> staying = openFeed();
    auto leaving = openFeed();
    for (int beat = 0; beat < 2; ++beat) {
        const std::optional<std::string> message = staying->readMessage();
        ASSERT_TRUE(message) << "beat " << beat;
        EXPECT_EQ(message->rfind("{\"beat\":", 0), 0u) << *message;
    }
    leaving.reset();  // gone: its socket closed, no close frame
    bool freed = false;
    for (int beat = 0; beat < 20 && !freed; ++beat) {
        ASSERT_TRUE(staying->readMessage());
        onLoop([&] { freed = feed.viewers() == 1; });
    }
    EXPECT_TRUE(freed) << "still held after twenty beats";
}

TEST_F(WebServerTest, APagePastTheLimitIsToldWhyOverItsFeed) {
    // The limit of the feed's default: every page beyond it hears the reason.
    std::vector<std::unique_ptr<Connection>> pages;
    for (size_t i = 0; i < LiveFeed::Limits{}.viewers; ++i) pages.push_back(openFeed());
    const std::unique_ptr<Connection> late = openFeed();
    const std::optional<std::string> message = late->readMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("{\"refused\":\"too many pages are open on this run", 0), 0u) << *message;
    EXPECT_FALSE(late->readMessage()) << "then the server's close";
}

ServerSettings quickLimits() {
    ServerSettings settings;
    settings.requestWithin = std::chrono::milliseconds(300);
    settings.pendingPerPeer = 4;
    return settings;
}

class Limits : public WebServerTest {
protected:
    Limits() : WebServerTest(quickLimits()) {}
};

TEST_F(Limits, ASlowClientIsClosedOnceItsRequestsTimeIsUpAndOneAddressHoldsOnlySoMany) {
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 4; ++i) slow.push_back(slowClient());
    Connection turnedAway(served.port);
    EXPECT_TRUE(turnedAway.closedWithin(std::chrono::milliseconds(1000))) << "a fifth is not let in";
    for (const auto& client : slow) EXPECT_TRUE(client->closedWithin(std::chrono::milliseconds(2000)));
    EXPECT_EQ(get("/", own).status, 200) << "the door opens again once they are gone";
    Connection idle(served.port);
    idle.write(requestText("GET", "/panel.css", own));
    EXPECT_EQ(idle.readReply().status, 200);
    EXPECT_TRUE(idle.closedWithin(std::chrono::milliseconds(2000))) << "a kept-alive connection left idle";
}

TEST_F(WebServerTest, SlowClientsHoldUpNeitherAnActionNorStop) {
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < 20; ++i) slow.push_back(slowClient());
    const std::unique_ptr<Connection> page = openFeed();
    EXPECT_EQ(post("/api/studio", withToken(token.text()), "automatic=a&status=2").status, 200);
    EXPECT_TRUE(slow.back()->open()) << "answered while they are still there (their time is 5 s)";
    onLoop([this] { server->stop(); });
    EXPECT_TRUE(page->closedWithin(std::chrono::milliseconds(1000))) << "the live feed ends with stop()";
    Connection after(served.port);
    EXPECT_FALSE(after.open()) << "nothing listens after stop()";
}

}  // namespace
}  // namespace panelhost::web
