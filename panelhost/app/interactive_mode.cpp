#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

#include <asio/io_context.hpp>

#include "panelhost/app/input_wait.h"
#include "panelhost/app/modes.h"
#include "panelhost/app/run_loop.h"
#include "panelhost/app/termination.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/deck_recorder.h"
#include "panelhost/facility/facility.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/run_session.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/scenario_runner.h"
#include "panelhost/scenario/scratch_facility.h"

namespace panelhost::app {

namespace {

const char* const prompt = "panelhost> ";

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
           "  help                       this text\n"
           "  quit                       destroy the automatic and leave (so does the end of the input)\n";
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

class Console {
public:
    Console(scenario::RunSession& session, const ProgramContext& context)
        : session_(session), context_(context),
          timeline_(events_, scenario::Timeline::Detail::panel, wallClockText) {
        timeline_.follow(session);
    }
    ~Console() { timeline_.stop(); }

    // False once the user asked to leave.
    bool handle(const std::string& raw) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') return true;
        if (line == "quit" || line == "exit") return false;
        if (line == "help" || line == "?") {
            context_.out << helpText();
            return true;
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
                events_ << (outcome.met ? "yes: " : "no: expected ") << outcome.expected
                        << (outcome.met ? "" : "; found " + outcome.found) << '\n';
            }
        } catch (const std::exception& error) {
            events_ << "error: " << error.what() << '\n';
        }
        return true;
    }

    // Fires what fell due and prints what happened; true when it printed.
    bool pump() {
        try {
            session_.host().runDue();
        } catch (const std::exception& error) {
            events_ << "error: " << error.what() << '\n';
        }
        timeline_.drainLog();
        const std::string text = events_.str();
        if (text.empty()) return false;
        context_.out << text;
        context_.out.flush();
        events_.str("");
        return true;
    }

private:
    scenario::RunSession& session_;
    const ProgramContext& context_;
    std::ostringstream events_;
    scenario::Timeline timeline_;
};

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
        session->facility().reset(settings);
    } catch (const std::exception& error) {
        context.err << "panelhost: " << error.what() << '\n';
        return scenario::notRunnable;
    }
    context.out << "panelhost run: the automatic of " << plugin << "\n  facility " << dir
                << (scratch ? " (a scratch copy of " + facility + ")" : std::string()) << ", in real time\n";
    for (const std::string& note : session->facilityNotes()) context.out << "  note: " << note << '\n';
    for (size_t i = 0; i < session->facility().size(); ++i) {
        const FacilityAutomatic& automatic = session->facility().automatic(i);
        if (const auto* deck = dynamic_cast<const DeckRecorder*>(automatic.recorder)) {
            context.out << "  " << automatic.composite << ": the real deck at " << formatDeckAddress(deck->address())
                        << " (device " << deck->device() << ", offset " << deck->offset() << ")\n";
        }
    }

    {
        Console console(*session, context);
        try {
            session->facility().start();
            scenario::Action load;
            load.kind = scenario::Action::Kind::load;
            session->perform(load, context.out);
            const std::string composite = session->composite();
            if (composite.empty()) {
                context.out << "The facility simulates no recorder; name an instance with: instance NAME\n";
            } else {
                scenario::Action instance;
                instance.kind = scenario::Action::Kind::message;
                instance.text = "instance=" + composite;
                session->perform(instance, context.out);
            }
        } catch (const std::exception& error) {
            console.pump();
            context.err << "panelhost: " << error.what() << '\n';
            return scenario::notRunnable;
        }
        console.pump();
        context.out << "Type help for the commands, quit to leave.\n" << prompt << std::flush;

        bool going = true;
        RunLoop loop(io, session->host(), clock);
        termination::LoopStop stopOnSignal(io, [&] { going = false; loop.stop(); });  // Ctrl-C, SIGTERM, a closed pipe
        // After every handler (a line, a timer, a deck's read or write):
        // fire what fell due and show what happened.
        loop.setAfterEach([&] {
            if (going && console.pump()) context.out << prompt << std::flush;
        });
        std::string pending;
        InputReader reader(io, input);
        reader.start(
            [&](const std::string& text) {
                pending += text;
                for (size_t end; going && (end = pending.find('\n')) != std::string::npos;) {
                    const std::string command = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    going = console.handle(command);
                    console.pump();
                    if (going) context.out << prompt << std::flush;
                }
                if (!going) loop.stop();
            },
            [&] {
                if (!pending.empty()) console.handle(pending);
                console.pump();
                context.out << '\n';
                going = false;
                loop.stop();
            });
        while (going) {
            try {
                loop.run();
                break;  // stopped, or nothing left to wait for
            } catch (const std::exception& error) {
                context.out << "error: " << error.what() << '\n' << prompt << std::flush;
            }
        }
    }
    const std::string log = session->logPath();
    session.reset();  // destroys the automatic: its log closes
    context.out << "The automatic is destroyed."
                << (scratch && !line.keep ? "" : " Its log is " + log + ".") << '\n';
    return 0;
}

}  // namespace panelhost::app
