// panelhost run: the automatics in real time, driven from the console (and
// the web panel, with --web), over the facility and any real decks: the
// start (interactive_setup.h), the automatics loaded as a facility's host
// loads them, the console's loop (console_loop.h) and the end.
#include <filesystem>
#include <memory>
#include <string>

#include <asio/io_context.hpp>

#include "panelhost/app/console_commands.h"
#include "panelhost/app/console_loop.h"
#include "panelhost/app/interactive_setup.h"
#include "panelhost/app/modes.h"
#include "panelhost/app/run_loop.h"
#include "panelhost/app/terminal_text.h"
#include "panelhost/app/termination.h"
#include "panelhost/app/wall_clock_text.h"
#include "panelhost/facility/facility.h"
#include "panelhost/scenario/transmission_coverage.h"
#include "panelhost/session/run_observer.h"
#ifdef DECKCUE_HAVE_WEB_PANEL
#include "panelhost/web/command_sink.h"
#include "panelhost/web/web_panel.h"
#include "panelhost/web/web_server.h"
#endif

namespace panelhost::app {

namespace {

ConsoleSettings consoleSettings(const CommandLine& line) {
    ConsoleSettings settings;
    if (line.detailGiven) settings.detail = line.detail;
    settings.everyPanelWrite = line.verbose;
    // Lines wrapped on a terminal only: a pipe's reader takes an event a line.
    settings.width = isTerminal(1) ? scenario::outputColumns() : 0;
    return settings;
}

// The facility's recorders and studios start, then one automatic per
// composite instance, as the facility's host runs them. False, with the
// reason on `err`, when they cannot.
bool startAutomatics(session::RunSession& session, Console& console, const ConsoleTerminal& terminal,
                     std::ostream& out, std::ostream& err) {
    try {
        session.facility().start();
        const std::string started = session.loadEveryAutomatic();
        if (!started.empty()) out << started << '\n';
    } catch (const session::RunStopped&) {
        return false;  // Ctrl-C or SIGTERM during the start: the program says which
    } catch (const std::exception& error) {
        out << console.pump();
        err << "panelhost: " << error.what() << '\n';
        return false;
    }
    out << (terminal.colour ? coloured(console.pump()) : console.pump());
    out.flush();
    return true;
}

// Before the automatics go: a real deck left recording goes on recording
// (right for a recorder off the transmission path), but not unsaid.
void sayWhatStillRecords(const session::RunSession& session, std::ostream& out) {
    const Facility& facility = session.facility();
    for (size_t i = 0; i < facility.size(); ++i) {
        const FacilityAutomatic& automatic = facility.automatic(i);
        const Recorder* deck = automatic.recorder;
        const std::optional<std::string> address = deck != nullptr ? deck->networkAddress() : std::nullopt;
        if (!address || deck->transport() != hyperdeck::Transport::record) continue;
        std::string name;
        try {
            name = session.member(automatic.composite, scenario::MemberRole::recorder);
        } catch (const std::exception&) {
            // The document was read at the start; the deck's address names it then.
        }
        out << (name.empty() ? "The deck at " + *address : name)
            << " is still recording.\n";
    }
}

// The run's end, the console still listening: the automatics destroyed, so
// that their last log lines ("Log closed") are shown, and the expectations
// that did not hold counted.
int endConsole(session::RunSession& session, Console& console, const ConsoleTerminal& terminal,
               std::ostream& out) {
    sayWhatStillRecords(session, out);
    session.destroyAutomatics();
    const std::string last = console.pump();
    out << (terminal.colour ? coloured(last) : last);
    if (console.failed() == 0) return session::allHeld;
    out << console.failed() << " of " << console.expectations() << " expectations did not hold.\n";
    return session::failed;
}

// Where the automatics' log is, once the session is gone.
void endRun(std::unique_ptr<session::RunSetup> setup, const CommandLine& line, std::ostream& out) {
    const session::RunSession& session = setup->session();
    const std::string log = session.logPath();
    const std::string logProblem = session.logProblem();
    const bool several = session.automatics().size() > 1;
    const bool scratch = setup->scratch() != nullptr;
    setup.reset();
    const char* whose = several ? "Their" : "Its";
    out << (several ? "The automatics are destroyed." : "The automatic is destroyed.")
        << (!logProblem.empty()        ? std::string(" ") + whose + " log could not be written (" + logProblem + ")."
            : scratch && !line.keep ? ""
                                    : std::string(" ") + whose + " log is " + log + ".")
        << '\n';
}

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

}  // namespace

int runInteractive(const CommandLine& line, const ProgramContext& context, int input) {
    // Everything the run waits for arrives on this one event loop, run on
    // this thread: the console, the host's timers and the decks' links. It
    // outlives the session, whose decks keep a reference to it.
    asio::io_context io;
    LoopClock clock;
    std::unique_ptr<session::RunSetup> setup = setUpInteractiveRun(line, context, io, clock);
    if (!setup) return session::notRunnable;
    session::RunSession& session = setup->session();
    // Heard while the automatics start, before the loop listens for signals.
    session.setStopRequest([] { return termination::requested() != termination::Cause::none; });
    if (termination::requested() != termination::Cause::none) return session::notRunnable;
    const ConsoleTerminal terminal = consoleTerminal(input);
    int status = session::allHeld;
    {
        Console console(session, consoleSettings(line));
        ConsoleLoop loop(io, session.host(), clock, console, terminal, line.stay, context.out);
        // What each transmission's recording covers: on the page, and printed
        // at the end. Sampled after every turn, first as the run starts.
        scenario::CoverageWatch coverage(session, wallClockText);
        coverage.afterTurn();
        if (!startAutomatics(session, console, terminal, context.out, context.err)) {
            return session::notRunnable;
        }
#ifdef DECKCUE_HAVE_WEB_PANEL
        // The page: served while the run goes on, its actions through the console.
        ConsoleCommandSink consoleSink(console);
        std::unique_ptr<web::WebPanel> webPanel;
        if (line.webGiven) {
            try {
                web::WebPanelSettings web;
                web.host = line.web.host;
                web.port = line.web.port;
                const std::string facility = setup->scratch() ? setup->scratch()->source() : setup->dir();
                web.title = "Deckcue status panel: " + std::filesystem::path(facility).filename().string();
                webPanel = std::make_unique<web::WebPanel>(io, session, consoleSink, coverage, web);
                // Its notes quote the facility's style table.
                for (const std::string& text : webPanel->start()) context.out << terminalText(text) << '\n';
                context.out.flush();
            } catch (const web::ListenError& error) {
                context.err << "panelhost: " << error.what() << '\n';
                return session::notRunnable;
            }
        }
#endif
        loop.setAfterTurn([&] {
            coverage.afterTurn();
#ifdef DECKCUE_HAVE_WEB_PANEL
            if (webPanel) webPanel->afterTurn();
#endif
        });
        loop.run();
#ifdef DECKCUE_HAVE_WEB_PANEL
        // Before the console goes: the page's listener and live feeds close.
        webPanel.reset();
#endif
        // What was recorded of each transmission, while the automatics still
        // stand; their last log lines and the end come after it.
        for (const std::string& text : coverage.summary()) context.out << text << '\n';
        status = endConsole(session, console, terminal, context.out);
    }
    endRun(std::move(setup), line, context.out);
    return status;
}

}  // namespace panelhost::app
