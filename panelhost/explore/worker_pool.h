// Work shared out among worker processes: each worker gets its number and
// returns its result as bytes, which come back to the caller in the
// workers' order. Processes rather than threads: the plug-in's platform
// stand-ins keep one local clock per process, which each run's host drives.
//
// Where the system has fork (POSIX), the workers run at once, each in a
// child of this process that has everything the caller set up before the
// call, and a worker's failure (it threw, crashed or was killed) is said
// in its place. Elsewhere (Windows) they run one after another in this
// process.
//
// The caller flushes what it buffered for its output before the call (a
// child must not write it again), and a worker writes nothing to the
// caller's streams. Threads: the caller's; no thread may run beside it.
#ifndef PANELHOST_EXPLORE_WORKER_POOL_H
#define PANELHOST_EXPLORE_WORKER_POOL_H

#include <functional>
#include <string>
#include <vector>

namespace panelhost::explore {

struct WorkerResult {
    bool done = false;      // the worker returned
    std::string bytes;      // what it returned
    std::string problem;    // when not done: why ("worker 2 was ended by signal 11")
};

// Runs work(0) to work(count - 1); count >= 1. `stopRequested` is asked
// while the workers run (a few times a second); once it says true, the
// stop is passed on to them (stopPassedOn), for them to end early with
// what they have.
std::vector<WorkerResult> runWorkers(int count, const std::function<std::string(int worker)>& work,
                                     const std::function<bool()>& stopRequested = {});

// In a worker: whether the caller has passed a stop on. Workers of this
// process ask their caller's request themselves (false).
bool stopPassedOn();

// Whether the workers run at once (fork); false: one after another.
bool workersRunAtOnce();

}  // namespace panelhost::explore

#endif
