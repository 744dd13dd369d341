#include "panelhost/explore/worker_pool.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace panelhost::explore {

namespace {

// A byte shared with the workers, mapped before they are forked: set when
// the caller passes a stop on. A signal would do, but a worker that a
// terminal's Ctrl-C reached already would take a second one as "end now"
// and lose its result.
volatile char* sharedStop = nullptr;

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Reads every worker's pipe to its end as the bytes come (none waits for
// another with a full pipe), asking for a stop in between.
std::vector<std::string> readAll(const std::vector<int>& pipes, const std::function<bool()>& stopRequested) {
    std::vector<std::string> bytes(pipes.size());
    std::vector<bool> open(pipes.size());
    for (size_t i = 0; i < pipes.size(); ++i) open[i] = pipes[i] >= 0;
    bool passedOn = false;
    char buffer[64 * 1024];
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<size_t> whose;
        for (size_t i = 0; i < pipes.size(); ++i) {
            if (!open[i]) continue;
            watched.push_back(pollfd{pipes[i], POLLIN, 0});
            whose.push_back(i);
        }
        if (watched.empty()) return bytes;
        const int ready = ::poll(watched.data(), static_cast<nfds_t>(watched.size()), 200);
        if (ready < 0 && errno != EINTR) return bytes;
        for (size_t k = 0; ready > 0 && k < watched.size(); ++k) {
            if (watched[k].revents == 0) continue;
            const ssize_t got = ::read(watched[k].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                open[whose[k]] = false;
            } else {
                bytes[whose[k]].append(buffer, static_cast<size_t>(got));
            }
        }
        if (!passedOn && stopRequested && stopRequested()) {
            if (sharedStop != nullptr) *sharedStop = 1;
            passedOn = true;
        }
    }
}

// In the child: the work, its result down the pipe, and out without
// running what the parent's exit would run (its buffers, its destructors).
[[noreturn]] void beWorker(int worker, int fd, const std::function<std::string(int)>& work) {
    int status = 0;
    try {
        // A leading byte says whether the work returned; a crash leaves none.
        status = writeAll(fd, std::string(1, 'R') + work(worker)) ? 0 : 3;
    } catch (const std::exception& error) {
        writeAll(fd, std::string(1, 'E') + error.what());
        status = 4;
    } catch (...) {
        writeAll(fd, std::string(1, 'E') + "an exception of no known kind");
        status = 4;
    }
    ::close(fd);
    ::_exit(status);
}

}  // namespace

bool workersRunAtOnce() { return true; }

bool stopPassedOn() { return sharedStop != nullptr && *sharedStop != 0; }

std::vector<WorkerResult> runWorkers(int count, const std::function<std::string(int worker)>& work,
                                     const std::function<bool()>& stopRequested) {
    std::vector<WorkerResult> results(static_cast<size_t>(count));
    void* page = ::mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    sharedStop = page == MAP_FAILED ? nullptr : static_cast<volatile char*>(page);
    std::vector<pid_t> children(static_cast<size_t>(count), -1);
    std::vector<int> pipes(static_cast<size_t>(count), -1);
    for (int w = 0; w < count; ++w) {
        int ends[2];
        if (::pipe(ends) != 0) {
            results[static_cast<size_t>(w)].problem = std::string("cannot make a pipe: ") + std::strerror(errno);
            continue;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            // The other workers' pipes are theirs.
            for (int other = 0; other < w; ++other) {
                if (pipes[static_cast<size_t>(other)] >= 0) ::close(pipes[static_cast<size_t>(other)]);
            }
            beWorker(w, ends[1], work);
        }
        ::close(ends[1]);
        if (child < 0) {
            ::close(ends[0]);
            results[static_cast<size_t>(w)].problem = std::string("cannot start a worker: ") + std::strerror(errno);
            continue;
        }
        children[static_cast<size_t>(w)] = child;
        pipes[static_cast<size_t>(w)] = ends[0];
    }
    const std::vector<std::string> all = readAll(pipes, stopRequested);
    for (int w = 0; w < count; ++w) {
        const size_t i = static_cast<size_t>(w);
        if (children[i] < 0) continue;
        const std::string& bytes = all[i];
        ::close(pipes[i]);
        int status = 0;
        while (::waitpid(children[i], &status, 0) < 0 && errno == EINTR) {
        }
        WorkerResult& result = results[i];
        const std::string who = "worker " + std::to_string(w + 1);
        if (!bytes.empty() && bytes[0] == 'R' && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            result.done = true;
            result.bytes = bytes.substr(1);
        } else if (!bytes.empty() && bytes[0] == 'E') {
            result.problem = who + " failed: " + bytes.substr(1);
        } else if (WIFSIGNALED(status)) {
            result.problem = who + " was ended by signal " + std::to_string(WTERMSIG(status));
        } else {
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.problem = who + " ended with status " + std::to_string(code) + " without its result";
        }
    }
    if (sharedStop != nullptr) ::munmap(const_cast<char*>(sharedStop), 1);
    sharedStop = nullptr;
    return results;
}

}  // namespace panelhost::explore
