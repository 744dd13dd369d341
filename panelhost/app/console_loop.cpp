#include "panelhost/app/console_loop.h"

#include <chrono>
#include <cstdlib>

#include "panelhost/app/termination.h"

namespace panelhost::app {

namespace {

// The C runtime's descriptor of standard output, 1 on both platforms.
constexpr int standardOutput = 1;

}  // namespace

ConsoleTerminal consoleTerminal(int input) {
    // Line editing, history and a prompt need a person at a terminal on both
    // ends; colour needs only the output to be one. Fed from a file or a
    // pipe, the run reads plain lines and prints plain text.
    ConsoleTerminal terminal;
    terminal.input = input;
    terminal.terminal = isTerminal(input) && isTerminal(standardOutput);
    terminal.colour = colourWanted(isTerminal(standardOutput), std::getenv("NO_COLOR"), std::getenv("TERM"));
    return terminal;
}

ConsoleLoop::ConsoleLoop(asio::io_context& io, Host& host, const LoopClock& clock, Console& console,
                         const ConsoleTerminal& terminal, bool stay, std::ostream& out)
    : io_(io), console_(console), terminal_(terminal), out_(out), loop_(io, host, clock), sleepTimer_(io),
      stay_(stay) {
    if (terminal_.terminal && LineEditor::available()) {
        editor_ = std::make_unique<LineEditor>(io, terminal_.input, console.prompt());
    }
}

ConsoleLoop::~ConsoleLoop() {
    reader_.reset();
    editor_.reset();
}

void ConsoleLoop::show(const std::string& text, bool promptAnyway) {
    if (text.empty() && !promptAnyway) return;
    const std::string shown = terminal_.colour ? coloured(text) : text;
    if (editor_) {
        editor_->print(shown);
        return;
    }
    out_ << shown;
    promptShown_ = promptShown_ && shown.empty();
    if (terminal_.terminal && !sleeping_ && going_) {
        out_ << console_.prompt();
        promptShown_ = true;
    }
    out_.flush();
}

void ConsoleLoop::takeLines() {
    while (going_ && !sleeping_ && !lines_.empty()) {
        const std::string command = lines_.front();
        lines_.pop_front();
        const Console::Reply reply = console_.handle(command);
        going_ = reply.going;
        stay_ = stay_ || reply.stay;
        if (editor_) {
            if (going_) {
                editor_->setPrompt(console_.prompt());  // "use" may have changed it
            } else {
                editor_->finish();  // no prompt after "quit"
            }
        }
        if (going_ && reply.sleepMs > 0) {
            sleeping_ = true;
            if (editor_) editor_->pause();
            sleepTimer_.expires_after(std::chrono::milliseconds(reply.sleepMs));
            sleepTimer_.async_wait([this](const std::error_code& error) {
                if (error) return;
                sleeping_ = false;
                if (editor_) editor_->resume();
                takeLines();
            });
        }
        show(console_.pump(), going_);
    }
    if (going_ && inputEnded_ && lines_.empty() && !sleeping_ && !stay_) going_ = false;
    if (!going_) loop_.stop();
}

void ConsoleLoop::onInputEnd() {
    if (!pending_.empty()) lines_.push_back(pending_);
    pending_.clear();
    inputEnded_ = true;
    takeLines();
    if (!editor_ && terminal_.terminal) out_ << '\n';
    promptShown_ = false;
}

void ConsoleLoop::startReading() {
    if (editor_) {
        editor_->start(
            [this](const std::string& typed) {
                lines_.push_back(typed);
                takeLines();
            },
            [this] { onInputEnd(); });
        return;
    }
    reader_ = std::make_unique<InputReader>(io_, terminal_.input);
    reader_->start(
        [this](const std::string& text) {
            promptShown_ = false;  // the line typed after it ended with Enter
            pending_ += text;
            for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                lines_.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
            }
            takeLines();
        },
        [this] { onInputEnd(); });
}

void ConsoleLoop::run() {
    // Ctrl-C, SIGTERM, a closed pipe. At the line editor Ctrl-C first drops
    // the line being typed, as a shell does; on an empty line it ends the run.
    termination::LoopStop stopOnSignal(
        io_,
        [this] {
            going_ = false;
            loop_.stop();
        },
        [this] { return editor_ != nullptr && going_ && editor_->cancelLine(); });
    // After every handler (a line, a timer, a deck's read or write): fire
    // what fell due and show what happened.
    loop_.setAfterEach([this] {
        if (going_) show(console_.pump());
        if (afterTurn_) afterTurn_();
    });
    // The prompt names the composite once the automatics run.
    if (editor_) editor_->setPrompt(console_.prompt());
    if (terminal_.terminal) {
        out_ << "Type help for the commands, quit to leave.\n";
        if (!editor_) {
            out_ << console_.prompt();
            promptShown_ = true;
        }
        out_.flush();
    }
    startReading();
    while (going_) {
        try {
            loop_.run();
            break;  // stopped, or nothing left to wait for
        } catch (const std::exception& error) {
            show("error: " + std::string(error.what()) + "\n");
        }
    }
    going_ = false;
    // Ended by a signal with a prompt shown, perhaps a line half typed: what
    // follows starts on a line of its own.
    if (editor_) editor_->finish();
    if (promptShown_) out_ << '\n';
    out_.flush();
}

}  // namespace panelhost::app
