#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "panelhost/app/console.h"
#include "panelhost/app/input_wait.h"
#include "panelhost/app/modes.h"
#include "panelhost/app/run_loop.h"
#include "panelhost/app/termination.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/deck_recorder.h"
#include "panelhost/facility/facility.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/run_session.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/scenario_runner.h"
#include "panelhost/scenario/scratch_facility.h"
#include "panelhost/scenario/transmission_coverage.h"
#ifdef DECKCUE_HAVE_WEB_PANEL
#include "panelhost/web/command_sink.h"
#include "panelhost/web/request_guard.h"
#include "panelhost/web/web_panel.h"
#include "panelhost/web/web_server.h"
#endif

namespace panelhost::app {

namespace {

const char* const prompt = "panelhost> ";

// The C runtime's descriptor of standard output, 1 on both platforms.
constexpr int standardOutput = 1;

const char* helpText() {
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

std::string wallClockText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}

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

// Passes the timeline what it observes, except a panel write that leaves
// the property as it was: a recorder writes its remaining time every second
// and a retry its alarm every 500 ms, and the console is for what changed.
class QuietPanel final : public HostObserver {
public:
    QuietPanel(HostObserver& next, bool everyWrite) : next_(next), everyWrite_(everyWrite) {}

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override { next_.onCommand(id, text, mode); }
    void onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) override {
        next_.onRevertive(id, device, slot, value);
    }
    void onTimerTick(ScriptId id, int32_t timerId) override { next_.onTimerTick(id, timerId); }
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override {
        next_.onSlotChanged(device, slot, value);
    }
    void onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                        const std::string& property, const std::string& value) override {
        std::string& last = shown_[std::make_tuple(id, panel, control, property)];
        const bool changed = !seen(id, panel, control, property) || last != value;
        last = value;
        if (changed || everyWrite_) next_.onPanelChanged(id, panel, control, property, value);
    }
    void onStateReported(ScriptId id, const std::string& panel, const std::string& state) override {
        next_.onStateReported(id, panel, state);
    }
    void onHostError(ScriptId id, const std::string& message) override { next_.onHostError(id, message); }
    void onScriptEvent(ScriptId id, const std::string& what) override { next_.onScriptEvent(id, what); }

private:
    bool seen(ScriptId id, const std::string& panel, const std::string& control, const std::string& property) {
        return !seen_.insert(std::make_tuple(id, panel, control, property)).second;
    }

    using Key = std::tuple<ScriptId, std::string, std::string, std::string>;
    HostObserver& next_;
    bool everyWrite_;
    std::map<Key, std::string> shown_;
    std::set<Key> seen_;
};

struct ConsoleSettings {
    scenario::Timeline::Detail detail = scenario::Timeline::Detail::panel;
    bool everyPanelWrite = false;  // --verbose: unchanged panel values too
    // Lines wrapped on a terminal only: a pipe's reader takes an event a line.
    int width = termination::isTerminal(1) ? scenario::outputColumns() : 0;
};

class Console {
public:
    // What a line asks of the run.
    struct Reply {
        bool going = true;    // false: leave
        int64_t sleepMs = 0;  // go on for this long before the next line
        bool stay = false;    // keep running after the end of the input
    };

    Console(scenario::RunSession& session, const ConsoleSettings& settings)
        : session_(session), timeline_(events_, settings.detail, wallClockText, settings.width),
          quiet_(timeline_, settings.everyPanelWrite || settings.detail == scenario::Timeline::Detail::everything) {
        timeline_.follow(session);
        // The timeline hears the host through the quiet filter.
        session.host().removeObserver(timeline_);
        session.addObserver(quiet_);
    }
    ~Console() {
        session_.host().removeObserver(quiet_);
        timeline_.stop();
    }

    Reply handle(const std::string& raw) {
        Reply reply;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') return reply;
        if (line == "quit" || line == "exit") {
            reply.going = false;
            return reply;
        }
        if (line == "help" || line == "?") {
            events_ << helpText();
            return reply;
        }
        if (line == "stay") {
            events_ << "The run goes on after the end of the input; quit to leave.\n";
            reply.stay = true;
            return reply;
        }
        if (line == "sleep" || line.rfind("sleep ", 0) == 0 || line.rfind("sleep\t", 0) == 0) {
            const std::string duration = trimmed(line.substr(5));
            const std::optional<int64_t> ms = scenario::parseDuration(duration);
            if (!ms) {
                events_ << "error: sleep takes a duration such as 2s, 500ms or 1m30s, not \""
                        << echoed(duration) << "\"\n";
            } else {
                reply.sleepMs = *ms;
            }
            return reply;
        }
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
        return reply;
    }

    // A line from the web panel for the automatic of `composite`, through
    // handle() as if "use COMPOSITE", the line and "use" back to the
    // console's own automatic had been typed, so that typed lines go on
    // acting where they did. Returns what the console printed for the line.
    std::string handleFor(const std::string& composite, const std::string& line) {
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

    // Fires what fell due; returns what happened since the last call ("" for
    // nothing).
    std::string pump() {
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

    int expectations() const { return expectations_; }
    int failed() const { return failed_; }

private:
    // The scenario language calls a line a step; here it is a command.
    static std::string inConsoleWords(const std::string& message, const std::string& line) {
        if (message.rfind("unknown step \"", 0) == 0) {
            const size_t blank = line.find_first_of(" \t");
            return "unknown command \"" + line.substr(0, blank) + "\" (help lists the commands)";
        }
        return message;
    }

    scenario::RunSession& session_;
    std::ostringstream events_;
    scenario::Timeline timeline_;
    QuietPanel quiet_;
    int expectations_ = 0;
    int failed_ = 0;
};

#ifdef DECKCUE_HAVE_WEB_PANEL
// The web panel's way into the console: the page's lines go where typed ones do.
class ConsoleCommandSink final : public web::CommandSink {
public:
    explicit ConsoleCommandSink(Console& console) : console_(console) {}
    std::string runFor(const std::string& composite, const std::string& line) override {
        return console_.handleFor(composite, line);
    }

private:
    Console& console_;
};
#endif

// "" when every --hyperdeck instance is a recorder instance of the facility
// in `dir`; otherwise the problem, one line.
std::string hyperdeckProblem(const CommandLine& line, const std::string& dir) {
    if (line.hyperdecks.empty()) return "";
    std::vector<std::string> recorders;
    try {
        for (const CompositeInstance& composite : readCompositeInstances(dir).composites) {
            if (!composite.hyperdeck.empty() &&
                std::find(recorders.begin(), recorders.end(), composite.hyperdeck) == recorders.end()) {
                recorders.push_back(composite.hyperdeck);
            }
        }
    } catch (const FacilityError& error) {
        return error.what();
    }
    for (const auto& deck : line.hyperdecks) {
        if (std::find(recorders.begin(), recorders.end(), deck.first) != recorders.end()) continue;
        std::string known;
        for (const std::string& name : recorders) known += (known.empty() ? "" : ", ") + name;
        return "--hyperdeck " + deck.first + "=" + deck.second + ": " + deck.first +
               " is no recorder instance of the facility " + dir + " (" +
               (known.empty() ? std::string("it has none") : "its recorder instances: " + known) + ")";
    }
    return "";
}

}  // namespace

int runInteractive(const CommandLine& line, const ProgramContext& context, int input) {
#ifndef DECKCUE_HAVE_WEB_PANEL
    if (line.webGiven) {
        context.err << "panelhost: --web: this panelhost was built without the web panel\n";
        return scenario::notRunnable;
    }
#else
    // Said before anything starts: the page checks every request's host
    // against an address, which a name to be looked up is not.
    if (line.webGiven && line.web.host != "localhost" && !web::isAddressLiteral(line.web.host)) {
        context.err << "panelhost: --web takes an address such as 127.0.0.1 or 0.0.0.0, not the name "
                    << line.web.host << '\n';
        return scenario::notRunnable;
    }
#endif
    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty()) return scenario::notRunnable;
    if (const std::string problem = hyperdeckProblem(line, facility); !problem.empty()) {
        context.err << "panelhost: " << problem << '\n';
        return scenario::notRunnable;
    }

    // The example facility is worked on in a scratch copy, so that the source
    // tree gathers no logs; a facility of one's own is used in place, as a
    // real host would, unless --copy asks otherwise.
    std::unique_ptr<scenario::ScratchFacility> scratch;
    std::string dir = facility;
    try {
        if (line.facility.empty() || line.copy) {
            scratch = std::make_unique<scenario::ScratchFacility>(facility);
            if (line.keep) scratch->keep();
            dir = scratch->dir();
        }
    } catch (const scenario::FacilitySetupError& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return scenario::notRunnable;
    }

    // Everything the run waits for arrives on this one event loop, run on
    // this thread: the console, the host's timers and the decks' links. It
    // outlives the session, whose decks keep a reference to it.
    asio::io_context io;
    LoopClock clock;
    std::unique_ptr<scenario::RunSession> session;
    try {
        session = std::make_unique<scenario::RunSession>(clock, scenario::SessionSettings{plugin, dir, {}});
        // The session builds its facility before it knows of the loop; built
        // anew with it, a recorder instance that is a deck gets its driver.
        // It starts once the console narrates it, so that the first
        // connection attempt is shown too.
        FacilitySettings settings;
        settings.io = &io;
        settings.deckAddresses = line.hyperdecks;
        settings.decksEnablingRemote = line.decksEnablingRemote;
        settings.clockText = wallClockText;
        session->facility().reset(settings);
    } catch (const std::exception& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return scenario::notRunnable;
    }
    context.out << "panelhost run: the automatic of " << plugin << "\n  facility " << dir
                << (scratch ? " (a scratch copy of " + facility + ")" : std::string()) << ", in real time\n";
    for (const std::string& note : session->facilityNotes()) context.out << "  note: " << note << '\n';
    if (!session->logProblem().empty()) {
        context.out << "  note: the automatic's log cannot be written: " << session->logProblem() << '\n';
    }
    for (size_t i = 0; i < session->facility().size(); ++i) {
        const FacilityAutomatic& automatic = session->facility().automatic(i);
        if (const auto* deck = dynamic_cast<const DeckRecorder*>(automatic.recorder)) {
            context.out << "  " << automatic.composite << ": the real deck at " << formatDeckAddress(deck->address())
                        << " (device " << deck->device() << ", offset " << deck->offset() << ")\n";
        }
    }

    // Line editing, history and a prompt need a person at a terminal on both
    // ends; colour needs only the output to be one. Fed from a file or a
    // pipe, the run reads plain lines and prints plain text.
    const bool terminal = isTerminal(input) && isTerminal(standardOutput);
    const bool colour = colourWanted(isTerminal(standardOutput), std::getenv("NO_COLOR"));
    scenario::CoverageWatch coverage(*session, wallClockText);  // printed at the end
    ConsoleSettings settings;
    if (line.detailGiven) settings.detail = line.detail;
    settings.everyPanelWrite = line.verbose;
    bool stay = line.stay;
    int status = 0;
    {
        Console console(*session, settings);
        std::unique_ptr<LineEditor> editor;
        if (terminal && LineEditor::available()) editor = std::make_unique<LineEditor>(io, input, prompt);
        bool sleeping = false;
        // Everything the console prints goes through here. A terminal without
        // the line editor gets its prompt again after each output.
        auto show = [&](const std::string& text, bool promptAnyway = false) {
            if (text.empty() && !promptAnyway) return;
            const std::string shown = colour ? coloured(text) : text;
            if (editor) {
                editor->print(shown);
                return;
            }
            context.out << shown;
            if (terminal && !sleeping) context.out << prompt;
            context.out.flush();
        };
        try {
            session->facility().start();
            // One automatic per composite instance, as the facility's host runs them.
            const std::string started = session->loadEveryAutomatic();
            if (!started.empty()) context.out << started << '\n';
        } catch (const std::exception& error) {
            context.out << console.pump();
            context.err << "panelhost: " << error.what() << '\n';
            return scenario::notRunnable;
        }
        context.out << (colour ? coloured(console.pump()) : console.pump());
        if (terminal) {
            context.out << "Type help for the commands, quit to leave.\n";
            if (!editor) context.out << prompt;
        }
        context.out.flush();

#ifdef DECKCUE_HAVE_WEB_PANEL
        // The page: served while the run goes on, its actions through the console.
        ConsoleCommandSink consoleSink(console);
        std::unique_ptr<web::WebPanel> webPanel;
        if (line.webGiven) {
            try {
                web::WebPanelSettings web;
                web.host = line.web.host;
                web.port = line.web.port;
                web.title = "Deckcue status panel: " + std::filesystem::path(facility).filename().string();
                web.clockText = wallClockText;
                webPanel = std::make_unique<web::WebPanel>(io, *session, consoleSink, web);
                for (const std::string& text : webPanel->start()) context.out << text << '\n';
                context.out.flush();
            } catch (const web::ListenError& error) {
                context.err << "panelhost: " << error.what() << '\n';
                return scenario::notRunnable;
            }
        }
#endif
        bool going = true;
        bool inputEnded = false;
        RunLoop loop(io, session->host(), clock);
        termination::LoopStop stopOnSignal(io, [&] { going = false; loop.stop(); });  // Ctrl-C, SIGTERM, a closed pipe
        // After every handler (a line, a timer, a deck's read or write):
        // fire what fell due and show what happened.
        loop.setAfterEach([&] {
            if (going) show(console.pump());
            coverage.afterTurn();
#ifdef DECKCUE_HAVE_WEB_PANEL
            if (webPanel) webPanel->afterTurn();
#endif
        });
        // Lines wait here while a sleep runs; they are taken in order after it.
        std::deque<std::string> lines;
        asio::steady_timer sleepTimer(io);
        std::function<void()> takeLines = [&] {
            while (going && !sleeping && !lines.empty()) {
                const std::string command = lines.front();
                lines.pop_front();
                const Console::Reply reply = console.handle(command);
                going = reply.going;
                stay = stay || reply.stay;
                if (going && reply.sleepMs > 0) {
                    sleeping = true;
                    if (editor) editor->pause();
                    sleepTimer.expires_after(std::chrono::milliseconds(reply.sleepMs));
                    sleepTimer.async_wait([&](const std::error_code& error) {
                        if (error) return;
                        sleeping = false;
                        if (editor) editor->resume();
                        takeLines();
                    });
                }
                show(console.pump(), going);
            }
            if (going && inputEnded && lines.empty() && !sleeping && !stay) going = false;
            if (!going) loop.stop();
        };
        std::string pending;
        auto onEnd = [&] {
            if (!pending.empty()) lines.push_back(pending);
            pending.clear();
            inputEnded = true;
            takeLines();
            if (!editor && terminal) context.out << '\n';
        };
        std::unique_ptr<InputReader> reader;
        if (editor) {
            editor->start(
                [&](const std::string& typed) {
                    lines.push_back(typed);
                    takeLines();
                },
                onEnd);
        } else {
            reader = std::make_unique<InputReader>(io, input);
            reader->start(
                [&](const std::string& text) {
                    pending += text;
                    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                        lines.push_back(pending.substr(0, end));
                        pending.erase(0, end + 1);
                    }
                    takeLines();
                },
                onEnd);
        }
        while (going) {
            try {
                loop.run();
                break;  // stopped, or nothing left to wait for
            } catch (const std::exception& error) {
                show("error: " + std::string(error.what()) + "\n");
            }
        }
#ifdef DECKCUE_HAVE_WEB_PANEL
        // Before the console goes: the page's listener and live feeds close.
        webPanel.reset();
#endif
        reader.reset();
        editor.reset();
        if (console.failed() > 0) {
            context.out << console.failed() << " of " << console.expectations()
                        << " expectations did not hold.\n";
            status = scenario::failed;
        }
    }
    for (const std::string& text : coverage.summary()) context.out << text << '\n';
    const std::string log = session->logPath();
    const std::string logProblem = session->logProblem();
    const bool several = session->automatics().size() > 1;
    session.reset();  // destroys the automatics: their log closes
    context.out << (several ? "The automatics are destroyed." : "The automatic is destroyed.")
                << (!logProblem.empty()             ? " Its log could not be written (" + logProblem + ")."
                    : scratch && !line.keep ? ""
                                            : " Its log is " + log + ".")
                << '\n';
    return status;
}

}  // namespace panelhost::app
