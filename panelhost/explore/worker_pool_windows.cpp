#include <exception>

#include "panelhost/explore/worker_pool.h"

namespace panelhost::explore {

bool workersRunAtOnce() { return false; }

bool stopPassedOn() { return false; }

std::vector<WorkerResult> runWorkers(int count, const std::function<std::string(int worker)>& work,
                                     const std::function<bool()>&) {
    std::vector<WorkerResult> results(static_cast<size_t>(count));
    for (int w = 0; w < count; ++w) {
        WorkerResult& result = results[static_cast<size_t>(w)];
        try {
            result.bytes = work(w);
            result.done = true;
        } catch (const std::exception& error) {
            result.problem = "worker " + std::to_string(w + 1) + " failed: " + error.what();
        }
    }
    return results;
}

}  // namespace panelhost::explore
