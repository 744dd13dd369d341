#include "panelhost/app/console.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#if defined(DECKCUE_HAVE_LIBEDIT)
#include <editline/readline.h>
#include <fcntl.h>

#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#endif

#include "panelhost/core/text_escape.h"

namespace panelhost::app {

bool isTerminal(int fd) {
#if defined(_WIN32)
    return _isatty(fd) != 0;
#else
    return ::isatty(fd) == 1;
#endif
}

bool colourWanted(bool outputIsTerminal, const char* noColor, const char* term) {
    return outputIsTerminal && noColor == nullptr && (term == nullptr || std::string(term) != "dumb");
}

namespace {

const char* const green = "\033[32m";
const char* const red = "\033[31m";
const char* const plain = "\033[0m";

// The colour of one line of the console, or nullptr.
const char* colourOf(const std::string& line) {
    const std::string flag = "\" to the error flag";
    const size_t flagAt = line.find(flag);
    const size_t writes = line.find("writes \"");
    if (flagAt != std::string::npos && writes != std::string::npos && writes < flagAt) {
        return line.compare(writes + 8, flagAt - writes - 8, "0") == 0 ? green : red;
    }
    if (line.find("= \"alarm_alarm\"") != std::string::npos) return red;
    if (line.find("= \"alarm_ok\"") != std::string::npos) return green;
    if (line.rfind("error: ", 0) == 0 || line.rfind("no: ", 0) == 0) return red;
    if (line.rfind("yes: ", 0) == 0) return green;
    if (line.find("  host      ! ") != std::string::npos) return red;
    return nullptr;
}

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void appendEscaped(std::string& out, const std::string& text, size_t from, size_t to) {
    out += escape::terminal(std::string_view(text).substr(from, to - from));
}

}  // namespace

std::string coloured(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const bool hasEnd = end != std::string::npos;
        if (!hasEnd) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (const char* colour = colourOf(line)) {
            out += colour;
            out += line;
            out += plain;
        } else {
            out += line;
        }
        if (hasEnd) out += '\n';
        start = end + 1;
    }
    return out;
}

std::string echoed(const std::string& text) {
    // Characters, not bytes: a UTF-8 sequence counts once and is never cut.
    size_t characters = 0;
    size_t cutAt = text.size();
    const size_t kept = longestEcho - 20;
    for (size_t i = 0; i < text.size(); ++i) {
        if (continuationByte(text[i])) continue;
        if (characters == kept) cutAt = i;
        ++characters;
    }
    std::string out;
    if (characters <= longestEcho) {
        appendEscaped(out, text, 0, text.size());
        return out;
    }
    appendEscaped(out, text, 0, cutAt);
    return out + "... (" + std::to_string(characters) + " characters)";
}


std::string echoedMessage(const std::string& message) {
    std::string out;
    size_t at = 0;
    while (at < message.size()) {
        const size_t open = message.find('"', at);
        const size_t close = open == std::string::npos ? std::string::npos : message.find('"', open + 1);
        if (close == std::string::npos) {
            // No quoted stretch left: the rest, escaped, and cut if it is
            // long, since an unclosed quote may hold anything typed.
            const std::string rest = message.substr(at);
            if (rest.size() > 4 * longestEcho) {
                out += echoed(rest);
            } else {
                appendEscaped(out, rest, 0, rest.size());
            }
            break;
        }
        appendEscaped(out, message, at, open + 1);
        out += echoed(message.substr(open + 1, close - open - 1));
        out += '"';
        at = close + 1;
    }
    return out;
}

#if defined(DECKCUE_HAVE_LIBEDIT)

struct LineEditor::State {
    explicit State(asio::io_context& io) : descriptor(io) {}

    asio::posix::stream_descriptor descriptor;  // a duplicate of the input, only waited on
    std::string prompt;
    OnLine onLine;
    OnEnd onEnd;
    bool installed = false;  // the editor's handler is in place and the prompt shown
    bool paused = false;
    bool waiting = false;    // a wait for the input is pending
    unsigned waits = 0;      // which wait is the pending one: pause() leaves the old one to end aborted
    bool ended = false;
    bool closed = false;
};

namespace {

// The editor's callback is a plain function: the one editor at work.
LineEditor::State* current = nullptr;

void onEditedLine(char* text) {
    LineEditor::State* state = current;
    if (state == nullptr || state->closed) {
        std::free(text);
        return;
    }
    if (text == nullptr) {
        state->ended = true;
        if (state->installed) {
            rl_callback_handler_remove();
            state->installed = false;
        }
        std::fputs("\n", stdout);
        std::fflush(stdout);
        state->onEnd();
        return;
    }
    const std::string line = text;
    std::free(text);
    if (!line.empty()) add_history(line.c_str());
    // The editor hands a line over with the terminal back in its ordinary
    // mode, and leaves it so: set up afresh for the next line, which also
    // draws the prompt on an empty line.
    if (state->installed) rl_callback_handler_remove();
    state->installed = false;
    state->onLine(line);
    if (!state->paused && !state->ended && !state->closed && current == state) {
        rl_callback_handler_install(state->prompt.c_str(), onEditedLine);
        state->installed = true;
        std::fflush(stdout);
    }
}

void waitForInput(const std::shared_ptr<LineEditor::State>& state) {
    if (state->waiting || state->paused || state->ended || state->closed) return;
    state->waiting = true;
    const unsigned wait = ++state->waits;
    state->descriptor.async_wait(
        asio::posix::stream_descriptor::wait_read,
        [weak = std::weak_ptr<LineEditor::State>(state), wait](const std::error_code& error) {
            const std::shared_ptr<LineEditor::State> live = weak.lock();
            if (!live || live->closed || wait != live->waits) return;
            live->waiting = false;
            if (error) {
                live->ended = true;
                live->onEnd();
                return;
            }
            // One character now; the rest of what was typed makes the input
            // readable again.
            if (live->installed) rl_callback_read_char();
            waitForInput(live);
        });
}

}  // namespace

bool LineEditor::available() { return true; }

LineEditor::LineEditor(asio::io_context& io, int input, std::string prompt) : state_(std::make_shared<State>(io)) {
    state_->prompt = std::move(prompt);
    const int copy = ::fcntl(input, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) {
        std::error_code error;
        state_->descriptor.assign(copy, error);
        if (error) ::close(copy);
    }
    rl_instream = stdin;
    rl_outstream = stdout;
    using_history();
}

LineEditor::~LineEditor() {
    state_->closed = true;
    if (state_->installed) rl_callback_handler_remove();  // the terminal back as it was
    state_->installed = false;
    if (current == state_.get()) current = nullptr;
    std::error_code ignored;
    state_->descriptor.close(ignored);
    clear_history();
}

void LineEditor::start(OnLine onLine, OnEnd onEnd) {
    state_->onLine = std::move(onLine);
    state_->onEnd = std::move(onEnd);
    current = state_.get();
    if (!state_->descriptor.is_open()) {
        state_->ended = true;
        asio::post(state_->descriptor.get_executor(), [weak = std::weak_ptr<State>(state_)] {
            const std::shared_ptr<State> live = weak.lock();
            if (live && !live->closed) live->onEnd();
        });
        return;
    }
    resume();
}

void LineEditor::pause() {
    if (state_->paused) return;
    state_->paused = true;
    if (state_->installed) {
        rl_callback_handler_remove();
        state_->installed = false;
    }
    std::error_code ignored;
    state_->descriptor.cancel(ignored);
    state_->waiting = false;
    ++state_->waits;  // the cancelled wait, ending aborted, is no longer the pending one
}

void LineEditor::resume() {
    if (state_->ended || state_->closed) return;
    state_->paused = false;
    if (!state_->installed) {
        rl_callback_handler_install(state_->prompt.c_str(), onEditedLine);
        state_->installed = true;
        std::fflush(stdout);
    }
    waitForInput(state_);
}

void LineEditor::print(const std::string& text) {
    if (state_->installed) {
        // The prompt and the half-typed line go; the text takes their
        // place, and they are drawn again below it.
        std::fputs("\r\033[K", stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Drawn as the editor last drew them, with the cursor where it
        // was, so that its next refresh finds the screen as it left it.
        std::fputs(state_->prompt.c_str(), stdout);
        if (rl_line_buffer != nullptr && rl_end > 0) std::fwrite(rl_line_buffer, 1, static_cast<size_t>(rl_end), stdout);
        if (rl_end > rl_point && rl_point >= 0) std::fprintf(stdout, "\033[%dD", rl_end - rl_point);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
}

void LineEditor::setPrompt(const std::string& prompt) {
    if (prompt == state_->prompt) return;
    state_->prompt = prompt;
    if (state_->installed) rl_set_prompt(state_->prompt.c_str());
}

bool LineEditor::cancelLine() {
    if (!state_->installed || rl_end <= 0) return false;
    rl_replace_line("", 0);
    rl_point = rl_end = 0;
    rl_callback_handler_remove();
    std::fputs("^C\n", stdout);
    rl_callback_handler_install(state_->prompt.c_str(), onEditedLine);
    std::fflush(stdout);
    return true;
}

void LineEditor::finish() {
    if (state_->installed) {
        rl_callback_handler_remove();
        state_->installed = false;
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    state_->paused = true;  // no prompt is drawn again
    std::error_code ignored;
    state_->descriptor.cancel(ignored);
    state_->waiting = false;
    ++state_->waits;
}

#else  // no line editor in this build: lines are read plainly

struct LineEditor::State {};

bool LineEditor::available() { return false; }
LineEditor::LineEditor(asio::io_context&, int, std::string) {}
LineEditor::~LineEditor() = default;
void LineEditor::start(OnLine, OnEnd) {}
void LineEditor::pause() {}
void LineEditor::resume() {}
void LineEditor::print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
void LineEditor::setPrompt(const std::string&) {}
bool LineEditor::cancelLine() { return false; }
void LineEditor::finish() {}

#endif

}  // namespace panelhost::app
