// Work handed from a server thread to the host's: it runs there, and only
// there; work the host does not take up in time never runs at all (so
// "busy, nothing done" is the truth), and a closed bridge runs nothing.
#include "panelhost/web/host_bridge.h"

#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <thread>

namespace panelhost::web {
namespace {

using std::chrono::milliseconds;

// The test's main thread plays a server thread; this one the host's.
class HostThread {
public:
    HostThread() : guard_(io.get_executor()), thread_([this] { io.run(); }) {}
    ~HostThread() {
        guard_.reset();
        io.stop();
        thread_.join();
    }
    std::thread::id id() const { return thread_.get_id(); }

    asio::io_context io;

private:
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

TEST(HostBridge, RunsTheWorkOnTheHostsThreadAndHandsBackItsResult) {
    HostThread host;
    HostBridge bridge(host.io);
    HostBridge::Outcome outcome = HostBridge::Outcome::busy;
    const std::optional<std::thread::id> ranOn =
        bridge.call<std::thread::id>([] { return std::this_thread::get_id(); }, milliseconds(10000), outcome);
    EXPECT_EQ(outcome, HostBridge::Outcome::done);
    ASSERT_TRUE(ranOn);
    EXPECT_EQ(*ranOn, host.id());
}

TEST(HostBridge, WorkNotTakenUpInTimeNeverRuns) {
    asio::io_context io;  // nobody runs it yet: a host busy elsewhere
    HostBridge bridge(io);
    bool ran = false;
    EXPECT_EQ(bridge.run([&] { ran = true; }, milliseconds(1)), HostBridge::Outcome::busy);
    io.run();  // the host comes back to its loop
    EXPECT_FALSE(ran) << "the page was told nothing was done";
}

TEST(HostBridge, AClosedBridgeRunsNothing) {
    HostThread host;
    HostBridge bridge(host.io);
    bridge.close();
    bool ran = false;
    EXPECT_EQ(bridge.run([&] { ran = true; }, milliseconds(10000)), HostBridge::Outcome::closed);
    EXPECT_FALSE(ran);
}

TEST(HostBridge, WorkThatThrowsIsAFailureNotACrash) {
    HostThread host;
    HostBridge bridge(host.io);
    EXPECT_EQ(bridge.run([] { throw std::runtime_error("no"); }, milliseconds(10000)), HostBridge::Outcome::failed);
    // The host's loop goes on.
    EXPECT_EQ(bridge.run([] {}, milliseconds(10000)), HostBridge::Outcome::done);
}

TEST(HostBridge, CloseAnswersAWaitingCallAtOnce) {
    asio::io_context io;  // never run
    HostBridge bridge(io);
    std::atomic<int> outcome{-1};
    std::thread server([&] { outcome = static_cast<int>(bridge.run([] {}, std::chrono::hours(1))); });
    bridge.close();
    server.join();
    EXPECT_EQ(outcome, static_cast<int>(HostBridge::Outcome::closed));
}

}  // namespace
}  // namespace panelhost::web
