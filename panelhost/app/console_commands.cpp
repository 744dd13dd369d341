#include "panelhost/app/console_commands.h"

#include <optional>

#include "panelhost/app/console.h"
#include "panelhost/app/wall_clock_text.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/scenario_parser.h"

namespace panelhost::app {

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The prompt's short forms, as the scenario language writes them.
std::string expanded(const std::string& line) {
    for (const char* word : {"panel", "log", "recorder", "slot"}) {
        const std::string w = word;
        if (line == w || line.rfind(w + " ", 0) == 0) return "show " + line;
    }
    return line;
}

// The scenario language calls a line a step; here it is a command.
std::string inConsoleWords(const std::string& message, const std::string& line) {
    if (message.rfind("unknown step \"", 0) == 0) {
        const size_t blank = line.find_first_of(" \t");
        return "unknown command \"" + line.substr(0, blank) + "\" (help lists the commands)";
    }
    return message;
}

// The console's own commands: the first word, and what the rest of the line does.
struct OwnCommand {
    const char* name;
    Console::Reply (*run)(const std::string& argument, std::ostream& out);
};

Console::Reply quit(const std::string&, std::ostream&) {
    Console::Reply reply;
    reply.going = false;
    return reply;
}

Console::Reply help(const std::string&, std::ostream& out) {
    out << consoleHelpText();
    return {};
}

Console::Reply stay(const std::string&, std::ostream& out) {
    out << "The run goes on after the end of the input; quit to leave.\n";
    Console::Reply reply;
    reply.stay = true;
    return reply;
}

Console::Reply sleep(const std::string& argument, std::ostream& out) {
    Console::Reply reply;
    const std::optional<int64_t> ms = scenario::parseDuration(argument);
    if (!ms) {
        out << "error: sleep takes a duration such as 2s, 500ms or 1m30s, not \"" << echoed(argument) << "\"\n";
    } else {
        reply.sleepMs = *ms;
    }
    return reply;
}

const OwnCommand ownCommands[] = {
    {"quit", quit}, {"exit", quit}, {"help", help}, {"?", help}, {"stay", stay}, {"sleep", sleep},
};

}  // namespace

const char* consoleHelpText() {
    return "Commands (one a line; the scenario language's actions and expectations):\n"
           "  studio 0|1|2|3             the studio status: off, rehearse, transmit, transmit with a new clip\n"
           "  fault disconnect           the recorder's driver loses its deck; fault reconnect brings it back\n"
           "  fault disk 1|2 empty|mounting|mounted\n"
           "  fault remaining 1|2 SECONDS   remaining record time (or a duration such as 11m)\n"
           "  fault active-disk 1|2      which disk records next\n"
           "  fault stuck-in-preview [on|off]   no input video: record commands leave the deck in preview\n"
           "  fault no-answer [on|off]   the driver ignores every command\n"
           "  fault lose-control         the driver lets go of its infodriver (it turns internal);\n"
           "  fault regain-control       and takes it back\n"
           "  fault connection TEXT      any connection text (\"Connected\", \"offline\", ...)\n"
           "  fault operate record|play|playloop|forward|rewind|stopped|preview   an operator at the deck\n"
           "  fault transport TEXT       any transport text, as it stands\n"
           "  fault record-delay 500ms   from the record command to \"record\"\n"
           "  fault late-tick ID         the host delivers one more tick of the automatic's timer ID\n"
           "                             after the automatic next stops it while it runs\n"
           "  instance NAME              the parent's instance message; message TEXT sends any parent message\n"
           "  press EVENT [TEXT]         a button event\n"
           "  publish DEVICE SLOT VALUE  set any slot (or INSTANCE[+N] VALUE)\n"
           "  expect ...                 check something now (see panelhost/README.md)\n"
           "  panel                      show the panel\n"
           "  log [N]                    show the last N lines of the automatic's log (default 10)\n"
           "  recorder                   show the recorder and the studio\n"
           "  slot DEVICE SLOT | slot INSTANCE[+N]   show a slot\n"
           "  destroy, load              destroy the automatic, load a new one\n"
           "  sleep DURATION             let the run go on for that long (2s, 500ms, 1m30s) before the next line\n"
           "  stay                       keep running after the end of the input (as --stay does)\n"
           "  use NAME                   the automatic of composite NAME: the commands that follow act on it\n"
           "  help                       this text\n"
           "  quit                       destroy the automatic and leave (so does the end of the input,\n"
           "                             unless stay or --stay)\n"
           "On a terminal: line editing, up and down for the lines typed this session; colour unless\n"
           "NO_COLOR is set. A panel property is shown when its value changes (--verbose: every write).\n";
}

Console::Console(session::RunSession& session, const ConsoleSettings& settings)
    : session_(session), timeline_(events_, settings.detail, wallClockText, settings.width),
      quiet_(timeline_, settings.everyPanelWrite || settings.detail == scenario::Timeline::Detail::everything) {
    timeline_.follow(session);
    // The timeline hears the host through the quiet filter.
    session.host().removeObserver(timeline_);
    session.addObserver(quiet_);
}

Console::~Console() {
    session_.host().removeObserver(quiet_);
    timeline_.stop();
}

Console::Reply Console::handle(const std::string& raw) {
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') return {};
    const size_t blank = line.find_first_of(" \t");
    const std::string word = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? "" : trimmed(line.substr(blank));
    for (const OwnCommand& command : ownCommands) {
        // Only sleep takes the rest of the line; the others are the whole line.
        if (word == command.name && (argument.empty() || word == "sleep")) return command.run(argument, events_);
    }
    step(line);
    return {};
}

void Console::step(const std::string& line) {
    try {
        const scenario::Step step = scenario::parseCommand(expanded(line));
        if (const auto* action = std::get_if<scenario::Action>(&step.what)) {
            if (action->kind == scenario::Action::Kind::say) {
                timeline_.say(action->text);
            } else {
                session_.perform(*action, events_);
            }
        } else if (const auto* expectation = std::get_if<scenario::Expectation>(&step.what)) {
            const scenario::Outcome outcome = scenario::checkExpectation(*expectation, session_);
            ++expectations_;
            if (!outcome.met) ++failed_;
            events_ << (outcome.met ? "yes: " : "no: expected ") << outcome.expected
                    << (outcome.met ? "" : "; found " + outcome.found) << '\n';
        }
    } catch (const std::exception& error) {
        events_ << "error: " << echoedMessage(inConsoleWords(error.what(), line)) << '\n';
    }
}

std::string Console::handleFor(const std::string& composite, const std::string& line) {
    const std::string own = session_.composite();
    timeline_.note("web", line + (session_.namesAutomatics() ? " (" + composite + ")" : ""));
    const size_t before = events_.tellp();
    const bool elsewhere = composite != own;
    if (elsewhere) handle("use " + composite);
    handle(line);
    const std::string printed = events_.str().substr(before);
    if (elsewhere && !own.empty()) handle("use " + own);
    return printed;
}

std::string Console::pump() {
    try {
        session_.host().runDue();
    } catch (const std::exception& error) {
        events_ << "error: " << error.what() << '\n';
    }
    timeline_.drainLog();
    std::string text = events_.str();
    events_.str("");
    return text;
}

}  // namespace panelhost::app
