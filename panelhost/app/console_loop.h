// The run console's loop: lines read from the standard input (through the
// line editor at a terminal, console.h, else plainly, input_wait.h), each
// handed to the console's commands in order, a sleep holding the lines that
// follow it, and after every handler of the run loop (a line, a timer, a
// deck's read or write) what fell due fired and what happened shown. It
// ends with "quit", at the end of the input (unless stay), or on a stop
// (Ctrl-C, SIGTERM, a reader of the output that left).
//
// Threads and ownership: the thread that runs the io_context; everything
// given is the caller's and must outlive the loop.
#ifndef PANELHOST_APP_CONSOLE_LOOP_H
#define PANELHOST_APP_CONSOLE_LOOP_H

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "panelhost/app/console.h"
#include "panelhost/app/console_commands.h"
#include "panelhost/app/input_wait.h"
#include "panelhost/app/run_loop.h"

namespace panelhost::app {

// How the console meets its user.
struct ConsoleTerminal {
    int input = standardInput;
    // A person at a terminal on both ends: line editing, history, a prompt.
    bool terminal = false;
    // The output is a terminal and NO_COLOR is not set.
    bool colour = false;
};

// For the standard input `input` and the program's standard output.
ConsoleTerminal consoleTerminal(int input);

class ConsoleLoop {
public:
    ConsoleLoop(asio::io_context& io, Host& host, const LoopClock& clock, Console& console,
                const ConsoleTerminal& terminal, bool stay, std::ostream& out);
    ~ConsoleLoop();
    ConsoleLoop(const ConsoleLoop&) = delete;
    ConsoleLoop& operator=(const ConsoleLoop&) = delete;

    // Whether a line editor reads the lines (and draws the prompt).
    bool edited() const { return editor_ != nullptr; }
    // Prints what the console says, coloured at a terminal, above the line
    // being typed; a terminal without the line editor gets its prompt
    // again after it (also for no text, with `promptAnyway`).
    void show(const std::string& text, bool promptAnyway = false);
    // After every turn of the loop, after what it showed (the web panel's).
    void setAfterTurn(std::function<void()> afterTurn) { afterTurn_ = std::move(afterTurn); }

    // Reads and runs lines until the console ends.
    void run();

private:
    void takeLines();
    void startReading();
    void onInputEnd();

    asio::io_context& io_;
    Console& console_;
    ConsoleTerminal terminal_;
    std::ostream& out_;
    RunLoop loop_;
    std::unique_ptr<LineEditor> editor_;
    std::unique_ptr<InputReader> reader_;
    std::function<void()> afterTurn_;
    // Lines wait here while a sleep runs; they are taken in order after it.
    std::deque<std::string> lines_;
    std::string pending_;  // a line of the plain reader still without its end
    asio::steady_timer sleepTimer_;
    bool going_ = true;
    bool sleeping_ = false;
    bool inputEnded_ = false;
    bool promptShown_ = false;  // the plain reader's prompt ends the output, no line typed after it
    bool stay_;
};

}  // namespace panelhost::app

#endif
