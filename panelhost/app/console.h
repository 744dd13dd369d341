// The run mode's console: how its lines look and how they are typed.
//
// - Colour: a status code of 0 and "alarm_ok" green, other codes, alarms,
//   errors and failed expectations red, only on a terminal and never with
//   NO_COLOR set or on a terminal that says it is dumb (TERM=dumb).
// - Echo: what was typed, as an error message repeats it, with control
//   characters escaped and a long text cut, so that a stray escape sequence
//   or a pasted file does not take over the terminal.
// - A line editor (libedit, on POSIX where it was found at build time):
//   line editing and the session's history, read one character at a time
//   when the terminal is readable, on the run loop's io_context, so that the
//   loop never blocks on the keyboard. Output that arrives while a line is
//   being typed is printed above it, and the prompt and the line are drawn
//   again below.
//
// Threads: everything on the thread that runs the io_context. There is one
// terminal, so at most one LineEditor exists at a time.
#ifndef PANELHOST_APP_CONSOLE_H
#define PANELHOST_APP_CONSOLE_H

#include <asio/io_context.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace panelhost::app {

// Whether the C runtime's descriptor `fd` is a terminal.
bool isTerminal(int fd);

// Colour on a terminal, unless NO_COLOR is set (to any value, even empty)
// or TERM is "dumb", a terminal that shows escape codes as they are.
// `noColor` and `term` are getenv("NO_COLOR") and getenv("TERM").
bool colourWanted(bool outputIsTerminal, const char* noColor, const char* term);

// `text` (whole lines) with each line that tells a status or an alarm
// wrapped in its colour's escape codes; other lines as they are.
std::string coloured(const std::string& text);

// Longer echoes are cut (the rest said as a count of characters).
inline constexpr std::size_t longestEcho = 80;

// `text` as an error message repeats it: control characters (and DEL) as
// \xHH, and beyond longestEcho characters cut, with "... (N characters)".
std::string echoed(const std::string& text);

// An error message that may quote what was typed: each control character
// escaped as echoed() does, and each double-quoted stretch longer than
// longestEcho cut the same way.
std::string echoedMessage(const std::string& message);

class LineEditor {
public:
    // A whole line, without its line end.
    using OnLine = std::function<void(const std::string& line)>;
    // The input ended (end of file typed, or the terminal went away).
    using OnEnd = std::function<void()>;

    // False in a build without a line editor (then lines are read plainly).
    static bool available();

    // Edits lines of the terminal `input`, written to standard output.
    // Nothing is read before start().
    LineEditor(asio::io_context& io, int input, std::string prompt);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Shows the prompt and reads: `onLine` for every line, in order, then
    // `onEnd` once. Counts as work of the io_context until the end.
    void start(OnLine onLine, OnEnd onEnd);
    // Stops reading for a while (pause) and resumes (resume); the prompt is
    // hidden meanwhile, and what is typed waits in the terminal.
    void pause();
    void resume();
    // Prints `text` (whole lines) above the line being typed.
    void print(const std::string& text);
    // The prompt from the next time it is drawn on (now, when it is shown).
    void setPrompt(const std::string& prompt);
    // Ctrl-C, as a shell takes it: the line being typed is dropped and the
    // prompt drawn afresh on a line of its own. False, with nothing done,
    // when no line was being typed (nothing typed, or no prompt shown).
    bool cancelLine();
    // Stops editing for good: the prompt and a half-typed line, when shown,
    // are left on a line of their own, so that what follows starts on the
    // next.
    void finish();

    struct State;  // console.cpp's own

private:
    std::shared_ptr<State> state_;
};

}  // namespace panelhost::app

#endif
