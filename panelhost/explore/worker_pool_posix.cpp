#include "panelhost/explore/worker_pool.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace panelhost::explore {

namespace {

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

std::string readAll(int fd) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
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

std::vector<WorkerResult> runWorkers(int count, const std::function<std::string(int worker)>& work) {
    std::vector<WorkerResult> results(static_cast<size_t>(count));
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
    // One after another: a worker that writes more than a pipe holds waits
    // until its turn; none waits for another.
    for (int w = 0; w < count; ++w) {
        const size_t i = static_cast<size_t>(w);
        if (children[i] < 0) continue;
        const std::string bytes = readAll(pipes[i]);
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
            result.problem = who + " ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                             " without its result";
        }
    }
    return results;
}

}  // namespace panelhost::explore
