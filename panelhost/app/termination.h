// Ending the program early the way "quit" ends it: on Ctrl-C (SIGINT),
// SIGTERM, or when the reader of standard output has gone (a closed pipe,
// as in panelhost demo | head -2). Nothing ends at once: a signal only
// records that a stop was asked for, the modes see it and end their runs
// through their normal teardown (every automatic destroyed, so its log
// closes; scratch copies removed), and the program then exits 130 or 143
// (0, or the status of what ran, for a reader that left). A second signal
// while that teardown runs ends the program at once.
//
// Threads: the request is a sig_atomic_t, set from a signal handler (on
// Windows from the console's control thread) and read anywhere. Everything
// else belongs to the program's main thread.
#ifndef PANELHOST_APP_TERMINATION_H
#define PANELHOST_APP_TERMINATION_H

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>

namespace panelhost::app::termination {

enum class Cause { none, interrupt, terminate, readerLeft };

// SIGINT and SIGTERM record a stop; SIGPIPE is ignored, so that a write to
// a closed pipe fails with EPIPE (OutputBuffer) instead of killing the
// program. Call once, early in main.
void install();

// What asked for a stop, or Cause::none.
Cause requested();
// Asks for a stop; the first cause stands, but for a signal after a reader
// that left (the exit status then says the signal).
void request(Cause cause);
// The program's exit status, given the status the mode returned: 128 + the
// signal's number after SIGINT or SIGTERM, `status` otherwise.
int exitStatus(int status);
// "SIGINT", "SIGTERM", or "" for the other causes.
const char* signalName(Cause cause);
// Forgets the request and the listener; for tests.
void reset();
// Whether the descriptor is a terminal.
bool isTerminal(int fd);

// Standard output as the program writes it to a pipe or a file: buffered
// (by line on a terminal), straight to the descriptor. A write that fails with EPIPE
// means the reader left: the stop is requested (Cause::readerLeft) and
// everything after is dropped, so that nothing more goes to the pipe.
class OutputBuffer final : public std::streambuf {
public:
    explicit OutputBuffer(int fd);
    ~OutputBuffer() override;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    bool readerLeft() const { return gone_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool drain();

    int fd_;
    bool lineBuffered_;
    bool gone_ = false;
    bool failed_ = false;
    char buffer_[4096];
};

// Writes to `target` until a stop is requested, then nothing: for the
// virtual-time modes, whose run still in progress when a stop comes is
// abandoned rather than shown to its end.
class QuietOnStop final : public std::streambuf {
public:
    explicit QuietOnStop(std::ostream& target) : target_(target) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::ostream& target_;
};

// The run loop's side: while it lives, SIGINT and SIGTERM arrive as an
// asio::signal_set on `io`, and a reader of the output that left is told
// there too; either records the stop and calls `stop` on the loop's thread
// (from a handler, once). A stop asked for before it was made is handed on
// at once (posted). Destroying it puts the signal handlers of install()
// back in place.
class LoopStop {
public:
    // Asked first of every SIGINT: true when it took the interrupt as its
    // own (the console cancelled the line being typed), and then no stop
    // is recorded.
    using Interrupt = std::function<bool()>;
    LoopStop(asio::io_context& io, std::function<void()> stop, Interrupt interrupt = {});
    ~LoopStop();
    LoopStop(const LoopStop&) = delete;
    LoopStop& operator=(const LoopStop&) = delete;

private:
    void wait();
    void postStop();
    void stopOnce();

    asio::io_context& io_;
    asio::signal_set signals_;
    std::function<void()> stop_;
    Interrupt interrupt_;
    bool stopped_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace panelhost::app::termination

#endif
