// The real panelhost program ended from outside: Ctrl-C (SIGINT) and SIGTERM
// during a demo and during a run, and a reader of its output that leaves.
// Each must end as "quit" does: the automatic destroyed (its log ends with
// "Log closed"), the scratch copy gone, and the exit status of the cause.
// The program runs as a child with pipes; the test acts only once the
// program has shown it got as far as it should, and waits on its output,
// never on the clock (a deadline only stops a hung program).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testkit/scratch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds deadline{30};

class Child {
public:
    // Starts panelhost with `args`, TMPDIR set to `tmpdir`, its three
    // standard descriptors on pipes.
    Child(const std::vector<std::string>& args, const std::string& tmpdir) {
        int in[2];
        int out[2];
        int err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        // A small pipe, so that a demo's output cannot all fit in it and the
        // program is still running when the test acts.
        fcntl(out[1], F_SETPIPE_SZ, 4096);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
            setenv("TMPDIR", tmpdir.c_str(), 1);
            std::vector<char*> argv;
            static std::string program = PANELHOST_PROGRAM;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& arg : copies) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Child() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_}) {
            if (fd >= 0) close(fd);
        }
    }

    bool started() const { return pid_ > 0; }

    // Reads standard output a byte at a time until it holds `text`, so that
    // nothing past it is taken from the pipe. False at its end or the deadline.
    bool readUntil(const std::string& text) {
        const auto end = Clock::now() + deadline;
        while (out_ >= 0 && output_.find(text) == std::string::npos) {
            if (!readOne(out_, output_, end)) return false;
        }
        return out_ >= 0;
    }
    // Standard output after what was read, to its end.
    std::string readRest() {
        const auto end = Clock::now() + deadline;
        std::string rest;
        while (out_ >= 0 && readOne(out_, rest, end)) {
        }
        output_ += rest;
        return rest;
    }
    // The reader leaves: the program's next write finds the pipe closed.
    void closeOutput() {
        close(out_);
        out_ = -1;
    }
    void type(const std::string& line) {
        if (in_ >= 0 && write(in_, line.data(), line.size()) < 0) ADD_FAILURE() << "cannot type " << line;
    }
    void signal(int number) { kill(pid_, number); }

    // Standard error to its end (the program's end), then the exit status:
    // the code, or -N when signal N killed it; -1000 on the deadline.
    int wait() {
        const auto end = Clock::now() + deadline;
        while (err_ >= 0 && readOne(err_, errors_, end)) {
        }
        if (Clock::now() >= end) return -1000;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1000;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return status_;
    }

    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

private:
    // One byte (or, at a time, whatever is there) into `into`; false at the
    // end of the pipe or the deadline.
    static bool readOne(int fd, std::string& into, Clock::time_point end) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd watch{fd, POLLIN, 0};
            const int ready = poll(&watch, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char c;
            const ssize_t got = read(fd, &c, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            into += c;
            return true;
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
    std::string output_;
    std::string errors_;
};

// Every file under `dir` named `name`.
std::vector<fs::path> filesNamed(const std::string& dir, const std::string& name) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() == name) found.push_back(it->path());
    }
    return found;
}

std::string lastLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) last = line;
    }
    return last;
}

enum class How { sigint, sigterm, readerLeaves };

struct Case {
    std::vector<std::string> args;
    std::string ready;  // on standard output once the program is where the test acts
    How how;
    int exit;
    const char* why;
};

// Runs each case twice: with --keep, to read the log the run left, and
// without, to see that nothing is left in TMPDIR.
void check(const Case& c) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(std::string(c.why) + (keep ? " (--keep: the log)" : " (no --keep: the scratch copy)"));
        scratch::Folder tmp;
        std::vector<std::string> args = c.args;
        if (keep) args.push_back("--keep");
        Child child(args, tmp.path());
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.readUntil(c.ready)) << "never showed " << c.ready << ":\n" << child.output();
        std::string after;
        switch (c.how) {
            case How::sigint:
                child.signal(SIGINT);
                after = child.readRest();
                break;
            case How::sigterm:
                child.signal(SIGTERM);
                after = child.readRest();
                break;
            case How::readerLeaves:
                child.closeOutput();
                child.type("panel\n");  // the run mode writes only when something happens
                break;
        }
        EXPECT_EQ(child.wait(), c.exit) << "standard error:\n" << child.errors();
        // The rest of an abandoned demo is not shown.
        EXPECT_EQ(after.find("The automatic did all the demo expects"), std::string::npos) << after;
        if (c.how == How::readerLeaves) {
            EXPECT_EQ(child.errors(), "") << "nothing to say of a reader that left";
        } else {
            EXPECT_NE(child.errors().find(c.how == How::sigint ? "stopped by SIGINT" : "stopped by SIGTERM"),
                      std::string::npos)
                << child.errors();
        }
        const std::vector<fs::path> logs = filesNamed(tmp.path(), "Deckcue.log");
        if (keep) {
            ASSERT_EQ(logs.size(), 1u) << "the kept copy's log";
            const std::string last = lastLine(logs[0]);
            EXPECT_NE(last.find("Log closed"), std::string::npos) << logs[0] << " ends with: " << last;
        } else {
            EXPECT_TRUE(fs::is_empty(tmp.path())) << "left in TMPDIR: "
                                                  << (fs::directory_iterator(tmp.path()) != fs::directory_iterator()
                                                          ? fs::directory_iterator(tmp.path())->path().string()
                                                          : "");
        }
    }
}

// A demo's whole timeline: much more than the pipe holds.
const std::vector<std::string> demo = {"demo", "--detail", "everything"};
const std::string demoStarted = "panelhost demo: the automatic of";
const std::vector<std::string> run = {"run"};
const std::string runStarted = "panelhost run: the automatic of";

TEST(PanelhostEnding, CtrlCAndSigtermEndTheDemoLikeQuit) {
    check({demo, demoStarted, How::sigint, 130, "Ctrl-C during the demo"});
    check({demo, demoStarted, How::sigterm, 143, "SIGTERM during the demo"});
}

TEST(PanelhostEnding, CtrlCAndSigtermEndTheRunLikeQuit) {
    check({run, runStarted, How::sigint, 130, "Ctrl-C while the run waits for input"});
    check({run, runStarted, How::sigterm, 143, "SIGTERM while the run waits for input"});
}

TEST(PanelhostEnding, AReaderThatLeavesEndsTheRunQuietly) {
    // panelhost demo | head -2
    check({{"demo"}, "\n", How::readerLeaves, 0, "the reader of the demo leaves after its first lines"});
    check({demo, demoStarted, How::readerLeaves, 0, "the reader of a long demo leaves"});
    check({run, runStarted, How::readerLeaves, 0, "the reader of a run leaves"});
}

}  // namespace
