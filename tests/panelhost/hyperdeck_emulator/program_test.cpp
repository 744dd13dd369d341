// The hyperdeck-emulator program as a test starts it: the first line names
// the port, a client is served there, and each way of ending it (quit on
// its standard input, SIGTERM, SIGINT) closes the connections and exits 0.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/panelhost/hyperdeck_emulator/loopback_client.h"

namespace panelhost {
namespace deckemu {
namespace testing {
namespace {

struct Child {
    pid_t pid = -1;
    int input = -1;   // its standard input
    int output = -1;  // its standard output
    int errors = -1;  // its standard error
    std::string seen;  // output read so far
};

Child spawn(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return Child();
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv;
        static std::string program = HYPERDECK_EMULATOR_PATH;
        argv.push_back(program.data());
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    child.input = in[1];
    child.output = out[0];
    child.errors = err[0];
    return child;
}

// Reads `fd` into `seen` until `done` holds, the pipe ends or the deadline passes.
bool readUntil(int fd, std::string& seen, const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[1024];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return done();
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Its exit status once its output has ended (it closes the pipe as it exits).
int exitStatus(Child& child) {
    readUntil(child.output, child.seen, [] { return false; });  // to the end of its output
    int status = 0;
    waitpid(child.pid, &status, 0);
    for (int fd : {child.input, child.output, child.errors}) {
        if (fd >= 0) close(fd);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The port of "listening on 127.0.0.1:PORT", which must be the first line.
int listeningPort(Child& child) {
    readUntil(child.output, child.seen, [&] { return child.seen.find('\n') != std::string::npos; });
    const std::string first = child.seen.substr(0, child.seen.find('\n'));
    const std::string prefix = "listening on 127.0.0.1:";
    const std::string digits = first.substr(std::min(prefix.size(), first.size()));
    if (first.rfind(prefix, 0) != 0 || digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        ADD_FAILURE() << "first line: " << first;
        return 0;
    }
    return std::stoi(digits);
}

enum class Ending { quit, sigterm, sigint };

struct EndingRow {
    const char* reason;
    Ending ending;
    bool closeInputFirst;
};

const EndingRow endingRows[] = {
    {"quit on its standard input", Ending::quit, false},
    {"SIGTERM, after its standard input ended (which alone ends nothing)", Ending::sigterm, true},
    {"SIGINT", Ending::sigint, false},
};

TEST(DeckEmulatorProgram, ServesOnTheFreePortItNamesAndEndsCleanly) {
    for (const EndingRow& row : endingRows) {
        Child child = spawn({"--port", "0"});
        ASSERT_GT(child.pid, 0);
        const int port = listeningPort(child);
        ASSERT_GT(port, 0) << row.reason;
        if (row.closeInputFirst) {
            close(child.input);
            child.input = -1;
        }

        asio::io_context io;
        LoopbackClient client(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                          static_cast<unsigned short>(port)));
        EXPECT_EQ(client.next().code, 500) << row.reason;
        client.ask("ping\r\n", 200);

        switch (row.ending) {
            case Ending::quit: EXPECT_EQ(write(child.input, "quit\n", 5), 5); break;
            case Ending::sigterm: kill(child.pid, SIGTERM); break;
            case Ending::sigint: kill(child.pid, SIGINT); break;
        }
        EXPECT_TRUE(client.closedWithin()) << row.reason << ": the connection is closed";
        EXPECT_EQ(exitStatus(child), 0) << row.reason;
        EXPECT_NE(child.seen.find("\nstopped\n"), std::string::npos) << row.reason << ": " << child.seen;
    }
}

TEST(DeckEmulatorProgram, TakesFaultsOnItsStandardInput) {
    Child child = spawn({"--port", "0"});
    const int port = listeningPort(child);
    ASSERT_GT(port, 0);
    const std::string line = "fault disk-full on\n";
    ASSERT_EQ(write(child.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_TRUE(readUntil(child.output, child.seen,
                          [&] { return child.seen.find("ok: disk-full on\n") != std::string::npos; }));

    asio::io_context io;
    LoopbackClient client(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                                      static_cast<unsigned short>(port)));
    EXPECT_EQ(client.next().code, 500);
    client.ask("record\r\n", 104);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(exitStatus(child), 0);
}

TEST(DeckEmulatorProgram, SaysWhyItCannotListen) {
    Child first = spawn({"--port", "0"});
    const int port = listeningPort(first);
    ASSERT_GT(port, 0);

    Child second = spawn({"--port", std::to_string(port)});
    std::string errors;
    readUntil(second.errors, errors, [] { return false; });
    EXPECT_EQ(exitStatus(second), 2);
    EXPECT_NE(errors.find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << errors;

    kill(first.pid, SIGTERM);
    EXPECT_EQ(exitStatus(first), 0);
}

// Bad usage ends with 2 and one line on standard error that names the
// program and where its help is, as panelhost's does.
TEST(DeckEmulatorProgram, BadUsageIsOneLineAndStatusTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--port", "70000"}, {"--slots"}, {"--frobnicate"}, {"extra"}}) {
        Child bad = spawn(args);
        ASSERT_GT(bad.pid, 0);
        std::string errors;
        readUntil(bad.errors, errors, [] { return false; });
        EXPECT_EQ(exitStatus(bad), 2) << args[0];
        EXPECT_EQ(errors.rfind("hyperdeck-emulator: ", 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        EXPECT_NE(errors.find("(try hyperdeck-emulator --help)\n"), std::string::npos) << errors;
        EXPECT_EQ(bad.seen, "") << "nothing on standard output";
    }
}

}  // namespace
}  // namespace testing
}  // namespace deckemu
}  // namespace panelhost
