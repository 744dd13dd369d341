// The interactive mode's wait for standard input: at most until the host's
// next event falls due, so that timers and recorder events keep firing while
// nobody types. Standard input may be a terminal or console, a pipe or a file.
//
// POSIX (input_wait_posix.cpp): poll(2) and read(2) on the descriptor, on the
// calling thread. Windows (input_wait_windows.cpp): a thread of its own reads
// the input and hands each chunk over; see that file for why.
//
// Threads: construct, call wait() and destroy on one thread. The input is
// borrowed: it is never closed, and must stay open while the object lives
// (on Windows, to the end of the process, since a read may still be pending
// when the object goes).
#ifndef PANELHOST_APP_INPUT_WAIT_H
#define PANELHOST_APP_INPUT_WAIT_H

#include <memory>
#include <string>

namespace panelhost::app {

// The C runtime's descriptor of standard input, 0 on both platforms.
inline constexpr int standardInput = 0;

class InputWait {
public:
    enum class Got {
        text,     // bytes arrived; they were appended
        nothing,  // the time ran out first
        end,      // the input ended or cannot be read: nothing more will come
    };

    // Reads the C runtime's descriptor `input`.
    explicit InputWait(int input);
    ~InputWait();
    InputWait(const InputWait&) = delete;
    InputWait& operator=(const InputWait&) = delete;

    // Waits up to `timeoutMs` milliseconds (0: only looks) for input, and
    // appends whatever has arrived to `text`, line ends as they came. After
    // `end`, every further call returns `end` at once.
    Got wait(int timeoutMs, std::string& text);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace panelhost::app

#endif
