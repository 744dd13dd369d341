// Drives a program on a pseudo-terminal, as a person at a terminal would.
//   pty_drive [--env NAME=VALUE]... [--exit STATUS] STEP... -- PROGRAM ARG...
// Steps, in order:
//   wait:REGEX     waits (up to 20 s) until what the program wrote since the
//                  last wait matches REGEX (ECMAScript; it is searched in the
//                  raw bytes, escape codes included)
//   absent:REGEX   what it wrote so far, all of it, must not match REGEX
//   send:TEXT      types TEXT; \n, \e, \c and \\ stand for Enter, Escape,
//                  Ctrl-C and a backslash
//   signal:TERM    sends the program SIGTERM
// Exits 0 when every step held and the program ended within 20 s of the last
// step (it gets an end of input, Ctrl-D, after the steps, unless it ended
// already), with STATUS when --exit gives one, 1 otherwise, with everything
// it wrote, escaped, on standard error.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' ? '\r' : next == 'e' ? '\033' : next == 'c' ? '\003' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n\n";
        } else if (byte < 0x20 || byte == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Reads what the program wrote for up to `ms`; false once it closed.
bool readSome(int fd, std::string& into, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    into.append(buffer, static_cast<size_t>(got));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> steps;
    std::vector<std::string> env;
    int expectedStatus = -1;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--env") == 0 && i + 1 < argc) {
            env.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc) {
            expectedStatus = std::atoi(argv[++i]);
        } else {
            steps.emplace_back(argv[i]);
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: pty_drive [--env NAME=VALUE]... STEP... -- PROGRAM ARG...\n");
        return 2;
    }
    char** program = argv + i + 1;

    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("forkpty");
        return 2;
    }
    if (child == 0) {
        ::unsetenv("NO_COLOR");
        ::setenv("TERM", "xterm", 1);
        for (const std::string& pair : env) ::putenv(const_cast<char*>(pair.c_str()));
        ::execv(program[0], program);
        std::perror("execv");
        ::_exit(127);
    }

    std::string all;       // everything written
    size_t waitedTo = 0;   // where the next wait starts looking
    bool ok = true;
    std::string failure;
    for (const std::string& step : steps) {
        if (step.rfind("wait:", 0) == 0) {
            const std::regex pattern(step.substr(5));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            bool found = false;
            bool open = true;
            while (!found && open && std::chrono::steady_clock::now() < deadline) {
                std::smatch match;
                const std::string since = all.substr(waitedTo);
                if (std::regex_search(since, match, pattern)) {
                    waitedTo += static_cast<size_t>(match.position(0) + match.length(0));
                    found = true;
                } else {
                    open = readSome(master, all, 100);
                }
            }
            if (!found) {
                ok = false;
                failure = "never came: " + step;
                break;
            }
        } else if (step.rfind("absent:", 0) == 0) {
            if (std::regex_search(all, std::regex(step.substr(7)))) {
                ok = false;
                failure = "came, but must not: " + step;
                break;
            }
        } else if (step.rfind("send:", 0) == 0) {
            const std::string text = unescaped(step.substr(5));
            if (::write(master, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
                ok = false;
                failure = "cannot type: " + step;
                break;
            }
        } else if (step == "signal:TERM") {
            ::kill(child, SIGTERM);
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            ok = false;
            break;
        }
    }

    // The end of input, then the program's end.
    const char endOfInput = 4;
    if (::write(master, &endOfInput, 1) != 1) {
        // It may have gone already; its status says.
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        readSome(master, all, 50);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        if (ok) failure = "the program did not end after the end of its input";
        ok = false;
    }
    while (readSome(master, all, 0) && ::poll(nullptr, 0, 0) == 0) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
    }
    ::close(master);
    if (ok && expectedStatus >= 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus)) {
        ok = false;
        failure = "the program ended with " +
                  (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status)) : std::string("a signal")) +
                  ", not status " + std::to_string(expectedStatus);
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n--- what the program wrote ---\n%s\n", failure.c_str(), shown(all).c_str());
        return 1;
    }
    return 0;
}
