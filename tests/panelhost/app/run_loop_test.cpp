// The run mode's event loop: it wakes for what the host has due, also when
// a handler scheduled it, without spinning meanwhile; and standard input
// arrives on it, its end once, with the descriptor left as it was found.
#include "panelhost/app/run_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "panelhost/app/input_wait.h"
#include "tests/testkit/scratch.h"

namespace panelhost::app {
namespace {

using std::chrono::milliseconds;

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        HostSettings settings;
        settings.facilityDir = folder.path();
        host = std::make_unique<Host>(clock, settings);
        loop = std::make_unique<RunLoop>(io, *host, clock);
        loop->setAfterEach([this] {
            ++handlers;
            host->runDue();
        });
    }

    scratch::Folder folder;
    asio::io_context io;
    LoopClock clock;
    std::unique_ptr<Host> host;
    std::unique_ptr<RunLoop> loop;
    int handlers = 0;
};

TEST_F(RunLoopTest, WakesWhenWhatAHandlerScheduledFallsDueAndSleepsUntilThen) {
    int64_t ranAt = -1;
    int64_t dueAt = -1;
    asio::post(io, [&] {
        // As a driver's handler or a console line may: the loop learns of it
        // only by looking after the handler.
        dueAt = clock.nowMs() + 60;
        host->scheduleAfter(60, [&] { ranAt = clock.nowMs(); });
    });
    ASSERT_TRUE(loop->runUntil([&] { return ranAt >= 0; }, milliseconds(2000)));
    EXPECT_GE(ranAt, dueAt) << "never early";
    EXPECT_LT(ranAt, dueAt + 500) << "woken when due, not at some later check";
    EXPECT_LE(handlers, 4) << "the posted handler, the timer, and no spinning in between";
    EXPECT_EQ(loop->armedForMs(), std::nullopt) << "nothing more due: the timer waits for nothing";
}

TEST_F(RunLoopTest, StandardInputArrivesOnTheLoopAndEndsOnceWithTheDescriptorAsItWas) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int flagsBefore = ::fcntl(ends[0], F_GETFL);
    std::string text;
    int endings = 0;
    {
        InputReader reader(io, ends[0]);
        reader.start([&](const std::string& chunk) { text += chunk; }, [&] { ++endings; });
        ASSERT_EQ(::write(ends[1], "studio 2\nstu", 12), 12);
        ASSERT_TRUE(loop->runUntil([&] { return text == "studio 2\nstu"; }, milliseconds(2000))) << text;
        ASSERT_EQ(::write(ends[1], "dio 1\n", 6), 6);
        ::close(ends[1]);
        ASSERT_TRUE(loop->runUntil([&] { return endings > 0; }, milliseconds(2000)));
        EXPECT_EQ(text, "studio 2\nstudio 1\n") << "every byte, in order, before the end";
        loop->runUntil([] { return false; }, milliseconds(50));
        EXPECT_EQ(endings, 1);
    }
    EXPECT_EQ(::fcntl(ends[0], F_GETFL), flagsBefore) << "a terminal shared with the shell must not stay non-blocking";
    EXPECT_NE(::fcntl(ends[0], F_GETFD), -1) << "the input itself stays open";
    ::close(ends[0]);
}

TEST_F(RunLoopTest, AReaderGoneBeforeItsReadCompletesRunsNothing) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    int calls = 0;
    {
        InputReader reader(io, ends[0]);
        reader.start([&](const std::string&) { ++calls; }, [&] { ++calls; });
        ASSERT_EQ(::write(ends[1], "quit\n", 5), 5);
    }
    loop->runUntil([] { return false; }, milliseconds(50));
    EXPECT_EQ(calls, 0);
    ::close(ends[1]);
    ::close(ends[0]);
}

}  // namespace
}  // namespace panelhost::app
