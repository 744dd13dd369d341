// Hands work from the web server's threads to the host's thread, which
// alone may touch the host, the session and the console: the work is posted
// onto the run loop's io_context (run_loop.h) and the server thread waits
// for it, up to a time limit.
//
// A call the host does not take up in time is withdrawn: it will never run,
// so the server can answer "busy, nothing done" truthfully. One the host has
// begun is always waited for to its end. After close() nothing more runs and
// every call waiting or to come returns at once.
//
// Threads: call() from any thread but the host's (it would wait for itself);
// close() from any. The io_context must outlive the bridge's use.
#ifndef PANELHOST_WEB_HOST_BRIDGE_H
#define PANELHOST_WEB_HOST_BRIDGE_H

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <asio/io_context.hpp>

namespace panelhost::web {

class HostBridge {
public:
    enum class Outcome {
        done,     // the work ran to its end
        busy,     // the host did not take it up in time: not run, and never will be
        closed,   // the bridge is closed: not run
        failed,   // the work threw
    };

    explicit HostBridge(asio::io_context& io);
    ~HostBridge();
    HostBridge(const HostBridge&) = delete;
    HostBridge& operator=(const HostBridge&) = delete;

    // Runs `work` on the host's thread and waits for it.
    Outcome run(std::function<void()> work, std::chrono::milliseconds takeUpWithin);

    // The same for work with a result; nullopt unless done, the outcome in `outcome`.
    template <typename Result>
    std::optional<Result> call(std::function<Result()> work, std::chrono::milliseconds takeUpWithin,
                               Outcome& outcome) {
        // Shared: a withdrawn call's work never runs, but its copy lives on
        // in the io_context until that is done with it.
        auto result = std::make_shared<std::optional<Result>>();
        outcome = run([result, work = std::move(work)] { *result = work(); }, takeUpWithin);
        if (outcome != Outcome::done) return std::nullopt;
        return std::move(*result);
    }

    void close();

private:
    struct State;
    asio::io_context& io_;
    std::shared_ptr<State> state_;
};

}  // namespace panelhost::web

#endif
