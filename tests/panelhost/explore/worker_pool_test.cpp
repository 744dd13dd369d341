// Workers in processes of their own: each worker's bytes come back whole
// and in the workers' order, more than a pipe holds among them; a worker
// that throws or dies is said in its place, and the others still count;
// a stop of the caller's reaches them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "panelhost/explore/worker_pool.h"

namespace panelhost::explore {
namespace {

TEST(WorkerPool, GivesBackEachWorkersBytesInOrder) {
    ASSERT_TRUE(workersRunAtOnce());
    const std::vector<WorkerResult> results = runWorkers(3, [](int worker) {
        // Past a pipe's 64 KB, with zero bytes in it.
        return std::string(200000 + static_cast<size_t>(worker), static_cast<char>(worker)) + "end";
    });
    ASSERT_EQ(results.size(), 3u);
    for (int w = 0; w < 3; ++w) {
        const WorkerResult& result = results[static_cast<size_t>(w)];
        ASSERT_TRUE(result.done) << result.problem;
        EXPECT_EQ(result.bytes.size(), 200003u + static_cast<size_t>(w));
        EXPECT_EQ(result.bytes.front(), static_cast<char>(w));
        EXPECT_EQ(result.bytes.substr(result.bytes.size() - 3), "end");
    }
}

TEST(WorkerPool, SaysWhichWorkerFailedAndHow) {
    const std::vector<WorkerResult> results = runWorkers(3, [](int worker) -> std::string {
        if (worker == 1) throw std::runtime_error("the facility is gone");
        if (worker == 2) std::abort();
        return "fine";
    });
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].done);
    EXPECT_EQ(results[0].bytes, "fine");
    EXPECT_FALSE(results[1].done);
    EXPECT_EQ(results[1].problem, "worker 2 failed: the facility is gone");
    EXPECT_FALSE(results[2].done);
    EXPECT_EQ(results[2].problem, "worker 3 was ended by signal " + std::to_string(SIGABRT));
}

TEST(WorkerPool, PassesTheCallersStopOnToItsWorkers) {
    int asked = 0;
    const std::vector<WorkerResult> results = runWorkers(
        2,
        [](int) {
            // Until the stop comes, as a worker between its sequences.
            while (!stopPassedOn()) {
            }
            return std::string("stopped");
        },
        [&asked] { return ++asked > 2; });
    for (const WorkerResult& result : results) {
        ASSERT_TRUE(result.done) << result.problem;
        EXPECT_EQ(result.bytes, "stopped") << "each ends with what it has";
    }
    EXPECT_FALSE(stopPassedOn()) << "the caller itself is no worker";
}

}  // namespace
}  // namespace panelhost::explore
