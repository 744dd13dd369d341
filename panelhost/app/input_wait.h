// The run mode's standard input, read on the run loop's io_context (see
// run_loop.h), so that the console, the host's timers and the decks' sockets
// are waited for together. Standard input may be a terminal or console, a
// pipe or a file.
//
// POSIX (input_wait_posix.cpp): an asio::posix::stream_descriptor over a
// duplicate of the descriptor, read asynchronously on the io_context. Asio
// puts the descriptor into non-blocking mode, which the terminal or pipe
// shares with whoever else holds it (the shell): the reader gives the
// descriptor its old mode back when it goes. Windows (input_wait_windows.cpp):
// a thread of its own reads the input in blocking reads and posts each
// chunk onto the io_context; see that file for why.
//
// Threads: construct, start and destroy on the thread that runs the
// io_context; the handlers run there, inside the io_context's run. The input
// is borrowed: it is never closed, and must stay open while the object
// lives (on Windows, to the end of the process, since a read may still be
// pending when the object goes). Once the object is gone no handler of it
// runs, even one already queued.
#ifndef PANELHOST_APP_INPUT_WAIT_H
#define PANELHOST_APP_INPUT_WAIT_H

#include <asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string>

namespace panelhost::app {

// The C runtime's descriptor of standard input, 0 on both platforms.
inline constexpr int standardInput = 0;

class InputReader {
public:
    // Bytes as they came, line ends as they are; never empty.
    using OnText = std::function<void(const std::string& text)>;
    // The input ended or cannot be read: nothing more will come.
    using OnEnd = std::function<void()>;

    // Reads the C runtime's descriptor `input`. Nothing is read before start().
    InputReader(asio::io_context& io, int input);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Starts reading: `onText` for every chunk, in order, then `onEnd` once.
    // The reader counts as work of the io_context until the end has been
    // handed over, so a run of it waits for the input. Call once.
    void start(OnText onText, OnEnd onEnd);

    struct State;  // the platform's own (input_wait_*.cpp)

private:
    std::shared_ptr<State> state_;
};

}  // namespace panelhost::app

#endif
