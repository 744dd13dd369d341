/*
 * Turns one line of text into an effect on the run session. handle() looks the first word up in
 * the console's own table and passes anything else to step(), which parses it as scenario language
 * and either performs an action or checks an expectation. Output is not written to the terminal
 * here: commands and the timeline gather it in events_, and pump() empties that buffer after
 * firing what fell due. What a line asks of the run loop itself travels back in the Reply.
 * handleFor() wraps handle() for the web panel, switching the session to another composite and
 * back around the line.
 */
#include "panelhost/app/console_commands.h"

#include <optional>
#include <vector>

#include "panelhost/app/console.h"
#include "panelhost/app/nearest_name.h"
#include "panelhost/app/wall_clock_text.h"
#include "panelhost/facility/fault_table.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/scenario_parser.h"

namespace panelhost::app {

namespace {

// The carriage return counts as a blank, so a line from a file with CRLF ends matches the same
// commands. Text of nothing but blanks gives "".
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The prompt's short forms, as the scenario language writes them.
std::string expanded(const std::string& line) {
    // The word must stand alone or be followed by a space: "log 5" becomes "show log 5", while
    // "logs" stays as it is and reaches the parser unchanged.
    for (const char* word : {"panel", "log", "recorder", "slot"}) {
        const std::string w = word;
        if (line == w || line.rfind(w + " ", 0) == 0) return "show " + line;
    }
    return line;
}

// Every first word of a command, for a suggestion when one is mistyped:
// the console's own and the scenario language's steps.
const std::vector<std::string>& commandWords() {
    // Used for suggestions alone. A word missing here still works as a command, but a mistyped
    // form of it is not matched to it.
    static const std::vector<std::string> words = {
        "quit", "exit", "help", "stay", "sleep", "use", "studio", "fault", "instance", "message", "press",
        "publish", "expect", "panel", "log", "recorder", "slot", "show", "load", "start", "destroy", "mark", "say",
    };
    return words;
}

// The scenario language calls a line a step; here it is a command.
std::string inConsoleWords(const std::string& message, const std::string& line) {
    // Depends on the exact start of the parser's message; if that wording changes, the message
    // goes through as the parser wrote it. The word comes from the line as typed, not from its
    // expanded form.
    if (message.rfind("unknown step \"", 0) == 0) {
        const std::string word = line.substr(0, line.find_first_of(" \t"));
        const std::optional<std::string> meant = nearestName(word, commandWords());
        return "unknown command \"" + word + "\" (" + (meant ? "did you mean " + *meant + "? " : "") +
               "help lists the commands)";
    }
    return message;
}

// A command and what it does, the command padded to a column.
std::string helpLine(const std::string& command, const std::string& what) {
    // Counted after the two leading blanks, and equal to the column of the fixed lines in
    // consoleHelpText(): "studio 0|1|2|3" is 14 characters, so 13 blanks follow. A command of 27
    // or more gets three blanks and pushes its text to the right.
    constexpr size_t column = 27;
    const std::string gap = command.size() < column ? std::string(column - command.size(), ' ') : "   ";
    return "  " + command + gap + what + "\n";
}

}  // namespace

// The fault lines are built from the fault table, so a fault added there shows up in the help
// without a change here.
std::string consoleHelpText() {
    std::string faults;
    for (const FaultSpec& spec : faultTable()) faults += helpLine(faultSyntax(spec), spec.help);
    return "Commands (one a line; the scenario language's actions and expectations):\n"
           "  studio 0|1|2|3             the studio status: off, rehearse, transmit, transmit with a new clip\n" +
           faults +
           "  instance NAME              the parent's instance message; message TEXT sends any parent message\n"
           "  press EVENT [TEXT]         a button event\n"
           "  publish DEVICE SLOT VALUE  set any slot (or INSTANCE[+N] VALUE)\n"
           "  expect ...                 check something now (man 5 deckcue-scenario has them all)\n"
           "  panel                      show the panel\n"
           "  log [N]                    show the last N lines of the automatic's log (default 10)\n"
           "  recorder                   show the recorder and the studio\n"
           "  slot DEVICE SLOT | slot INSTANCE[+N]   show a slot\n"
           "  destroy, load              destroy the automatic, load a new one\n"
           "  sleep DURATION             let the run go on for that long (2s, 500ms, 1m30s) before the next line\n"
           "  stay                       keep running after the end of the input (as --stay does)\n"
           "  use NAME                   the automatic of composite NAME: the commands that follow act on it\n"
           "                             (use alone says which they act on)\n"
           "  help                       this text\n"
           "  quit                       destroy the automatic and leave (so does the end of the input,\n"
           "                             unless stay or --stay)\n"
           "On a terminal: line editing, up and down for the lines typed this session; Ctrl-C drops the\n"
           "line being typed, and on an empty line ends the run; colour unless NO_COLOR is set or TERM is dumb.\n"
           "A panel property is shown when its value changes (--verbose: every write).\n";
}

// The initialisers rely on the order of the members in the class: events_ must exist before
// timeline_ is given it, and timeline_ before quiet_.
Console::Console(session::RunSession& session, const ConsoleSettings& settings)
    : session_(session), timeline_(events_, settings.detail, wallClockText, settings.width),
      quiet_(timeline_, settings.everyPanelWrite || settings.detail == scenario::Timeline::Detail::everything) {
    timeline_.follow(session);
    // The timeline hears the host through the quiet filter.
    session.host().removeObserver(timeline_);
    session.addObserver(quiet_);
}

// Taken off the host before the members are destroyed, since the session outlives the console and
// its host would otherwise go on calling a dead observer.
Console::~Console() {
    session_.host().removeObserver(quiet_);
    timeline_.stop();
}

// With false in the last field handle() refuses an argument before the method runs. With true the
// method gets the argument as it is, even empty, and judges it itself.
const Console::OwnCommand Console::ownCommands[] = {
    {"quit", &Console::quit, false}, {"exit", &Console::quit, false}, {"help", &Console::help, false},
    {"?", &Console::help, false},    {"stay", &Console::stay, false}, {"sleep", &Console::sleep, true},
    {"use", &Console::use, true},
};

Console::Reply Console::handle(const std::string& raw) {
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#') return {};
    const size_t blank = line.find_first_of(" \t");
    const std::string word = line.substr(0, blank);
    // The test for npos matters: substr() throws when its start lies beyond the end, which a
    // one-word line such as "help" would cause.
    const std::string argument = blank == std::string::npos ? "" : trimmed(line.substr(blank));
    for (const OwnCommand& command : ownCommands) {
        if (word != command.name) continue;
        if (!command.takesArgument && !argument.empty()) {
            events_ << "error: " << word << " takes no argument, not \"" << echoed(argument) << "\"\n";
            return {};
        }
        return (this->*command.run)(argument);
    }
    step(line);
    return {};
}

// Nothing is stopped here; the run loop sees going as false and stops itself.
Console::Reply Console::quit(const std::string&) {
    Reply reply;
    reply.going = false;
    return reply;
}

Console::Reply Console::help(const std::string&) {
    events_ << consoleHelpText();
    return {};
}

Console::Reply Console::stay(const std::string&) {
    events_ << "The run goes on after the end of the input; quit to leave.\n";
    Reply reply;
    reply.stay = true;
    return reply;
}

// "sleep 1m30s" gives a sleepMs of 90000. A duration that does not parse leaves it at 0, so the
// next line is taken without a wait.
Console::Reply Console::sleep(const std::string& argument) {
    Reply reply;
    const std::optional<int64_t> ms = scenario::parseDuration(argument);
    if (!ms) {
        events_ << "error: sleep takes a duration such as 2s, 500ms or 1m30s, not \"" << echoed(argument) << "\"\n";
    } else {
        reply.sleepMs = *ms;
    }
    return reply;
}

// When step() fails it has already printed the error, and the sentence about the current automatic
// is left out.
Console::Reply Console::use(const std::string& argument) {
    // Alone, it tells; with a name, it picks and says so.
    if (argument.empty() || step("use " + argument)) events_ << actingOn() << '\n';
    return {};
}

std::string Console::actingOn() const {
    const Facility& facility = session_.facility();
    const std::string current = session_.composite();
    if (current.empty()) return "The commands act on no composite's automatic: the facility simulates none.";
    if (facility.size() < 2) return "The commands act on the automatic of " + current + ", the facility's one composite.";
    std::string others;
    for (size_t i = 0; i < facility.size(); ++i) {
        const std::string& name = facility.automatic(i).composite;
        if (name != current) others += (others.empty() ? "" : ", ") + name;
    }
    return "The commands act on the automatic of " + current + " (use NAME for another: " + others + ").";
}

std::string Console::prompt() const {
    if (!session_.namesAutomatics() || session_.composite().empty()) return "panelhost> ";
    return "panelhost " + session_.composite() + "> ";
}

// Returns true for an expectation that is not met, since it was carried out; the failure shows in
// failed_. One that throws while being checked is reported as an error and counted in neither
// total.
bool Console::step(const std::string& line) {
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
            // coloured() picks the line's colour by the prefixes "yes: ", "no: " and "error: ", so
            // they must stay in step with it.
            events_ << (outcome.met ? "yes: " : "no: expected ") << outcome.expected
                    << (outcome.met ? "" : "; found " + outcome.found) << '\n';
        }
        return true;
    } catch (const std::exception& error) {
        events_ << "error: " << echoedMessage(inConsoleWords(error.what(), line)) << '\n';
        return false;
    }
}

std::string Console::handleFor(const std::string& composite, const std::string& line) {
    const std::string own = session_.composite();
    timeline_.note("web", line + (session_.namesAutomatics() ? " (" + composite + ")" : ""));
    // Taken after the note, so the page gets the command's output without the note. The text stays
    // in events_ as well, and the next pump() shows it on the console.
    const size_t before = events_.tellp();
    const bool elsewhere = composite != own;
    try {
        // Quietly: the page's line is for that automatic, the typed ones go on where they were.
        if (elsewhere) session_.use(composite);
    } catch (const std::exception& error) {
        events_ << "error: " << echoedMessage(error.what()) << '\n';
        return events_.str().substr(before);
    }
    // The Reply is dropped, so a web line does not end, pause or prolong the run through it.
    handle(line);
    const std::string printed = events_.str().substr(before);
    if (elsewhere && !own.empty()) session_.use(own);
    return printed;
}

// Due work runs first and the log is drained after it, so log lines that work caused belong to the
// same text. An exception becomes an error line, and what was gathered before it is still
// returned.
std::string Console::pump() {
    try {
        session_.host().runDue();
    } catch (const std::exception& error) {
        events_ << "error: " << error.what() << '\n';
    }
    timeline_.drainLog();
    std::string text = events_.str();
    // Also puts the write position back to 0, which keeps tellp() in handleFor() a valid offset
    // into the buffer's text.
    events_.str("");
    return text;
}

}  // namespace panelhost::app
