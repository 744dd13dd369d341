/*
 * Carries out a parsed scenario run by run and prints the verdict. For each run, runOne makes a
 * scratch copy of the facility, a virtual clock starting afresh and a session over both, then
 * brings the session to each step's time and performs the action or checks the expectation. Counts
 * and status gather in one ScenarioResult that passes through the runs, so a later run adds to
 * what earlier ones left there. Failures go to the error stream as they occur, and run() prints
 * the closing line from the collected result.
 */
#include "panelhost/scenario/scenario_runner.h"

#include <memory>

#include "panelhost/core/clock.h"
#include "panelhost/scenario/calendar_time.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/run_session.h"
#include "panelhost/scenario/scratch_facility.h"

namespace panelhost::scenario {

namespace {

// The file is looked up from the step rather than taken from scenario.path, so the prefix names
// the file the step was written in.
std::string where(const Scenario& scenario, const Step& step) {
    return fileOf(scenario, step.file) + ":" + std::to_string(step.line) + ": ";
}

// `atMs` is the time the step was due, slip included; the clock may stand later by the time a
// failure is printed.
std::string context(const Run& run, int64_t atMs) {
    std::string text = "  (at " + formatDuration(atMs);
    if (!run.title.empty()) text += " in the run \"" + run.title + "\"";
    return text + ")";
}

}  // namespace

// Both streams are kept by reference and must outlive the runner.
ScenarioRunner::ScenarioRunner(RunnerOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err) {}

ScenarioResult ScenarioRunner::run(const Scenario& scenario) {
    ScenarioResult result;
    for (const Run& run : scenario.runs) {
        runOne(scenario, run, result);
        // A run with status `failed` does not end the loop, so one pass reports the failures of
        // later runs too. Only an unusable plug-in or facility, or a stop request, leaves the
        // remaining runs unstarted.
        if (result.status == notRunnable || result.stopped) break;
    }
    // Tested before the status, because a stop leaves the status at whatever the finished part
    // earned: an interrupted scenario may still be at allHeld and must not print PASS.
    if (result.stopped) {
        err_ << "STOPPED " << scenario.path << ": not finished (" << result.expectations
             << (result.expectations == 1 ? " expectation" : " expectations") << " checked, " << result.failures
             << " did not hold)\n";
    } else if (result.status == allHeld) {
        if (!options_.quiet) {
            out_ << "PASS " << scenario.path << " (" << scenario.runs.size()
                 << (scenario.runs.size() == 1 ? " run, " : " runs, ") << result.expectations
                 << (result.expectations == 1 ? " expectation)" : " expectations)") << '\n';
        }
    } else if (result.status == failed) {
        // A step that throws sets `failed` without counting a failure. With three expectations
        // held before such a step, the line reads "0 of 3 expectations did not hold (a step could
        // not be carried out)".
        err_ << "FAIL " << scenario.path << ": " << result.failures << " of " << result.expectations
             << " expectations did not hold" << (result.failures == 0 ? " (a step could not be carried out)" : "")
             << '\n';
    } else {
        err_ << "FAIL " << scenario.path << ": could not be run\n";
    }
    return result;
}

// Adds one run to `result`. A setup failure returns before the session exists, so neither session
// callback is called for it.
void ScenarioRunner::runOne(const Scenario& scenario, const Run& run, ScenarioResult& result) {
    const std::string facility = run.facility.empty() ? options_.defaultFacility : run.facility;
    const std::string runName = run.title.empty() ? "" : " \"" + run.title + "\"";
    const int runLine = run.line > 0 ? run.line : 0;
    auto setupFailure = [&](int line, const std::string& message) {
        err_ << fileOf(scenario, run.file) << ":" << (line > 0 ? std::to_string(line) + ":" : "") << " " << message
             << '\n';
        result.status = notRunnable;
    };

    // Declared before the clock and the session, hence destroyed after them: the folder stays in
    // place as long as the session lives.
    std::unique_ptr<ScratchFacility> scratch;
    try {
        scratch = std::make_unique<ScratchFacility>(facility);
        // Files are put in place in the order given and before the session opens the folder; of
        // two with the same destination, the later one stays.
        for (const FacilityFile& file : run.files) scratch->replaceFile(file.destination, file.source);
    } catch (const FacilitySetupError& error) {
        setupFailure(runLine, error.what());
        return;
    }
    // Done before the session is made, so the copy is still there to look at when the session
    // cannot be set up.
    if (options_.keepScratch) {
        scratch->keep();
        out_ << "The run" << runName << " uses the facility copy " << scratch->dir() << " (kept)\n";
    }

    const CalendarStart calendar = run.calendar.value_or(CalendarStart{});
    VirtualClock clock;
    std::unique_ptr<RunSession> session;
    try {
        session = std::make_unique<RunSession>(clock, SessionSettings{options_.pluginPath, scratch->dir(), calendar});
    } catch (const std::exception& error) {  // HostError, FacilityError: the facility cannot be used
        setupFailure(runLine, scratch->userPaths(error.what()));
        return;
    }

    // The callback holds the clock by reference, so the timeline has to be declared after it.
    Timeline timeline(out_, options_.detail, [&clock, calendar] { return clockText(calendar, clock.nowMs()); },
                      options_.width);
    session->setStopRequest(options_.stopRequested);
    if (options_.sessionStarted) options_.sessionStarted(*session, scenario, run);
    // Every way out of the run below passes here first.
    auto ended = [&] {
        if (options_.sessionEnded) options_.sessionEnded(*session, result);
    };
    // Only a note: the status stays as it is and the run goes on.
    if (!session->logProblem().empty()) {
        err_ << fileOf(scenario, run.file) << ":" << (runLine > 0 ? std::to_string(runLine) + ":" : "")
             << " note: the automatic's log cannot be written: " << session->logProblem() << '\n';
    }
    if (options_.narrate) {
        out_ << "\n" << (run.title.empty() ? std::string("Run") : "Run \"" + run.title + "\"") << " of "
             << scenario.path << ", from " << calendarText(calendar, 0) << " in virtual time\n"
             << "  facility: " << scratch->dir() << " (a scratch copy of " << scratch->source() << ")\n";
        const Facility& facility = session->facility();
        if (facility.size() > 1) {
            std::string names;
            for (size_t i = 0; i < facility.size(); ++i) {
                names += (i == 0 ? "" : ", ") + facility.automatic(i).composite;
            }
            out_ << "  composite instances: " << names << " (one automatic each; \"use NAME\" picks the one the "
                 << "steps act on, else those of " << (session->composite().empty() ? "none" : session->composite())
                 << ")\n";
        } else {
            out_ << "  recorder and studio: "
                 << (session->composite().empty() ? std::string("none simulated")
                                                   : "those of the composite instance " + session->composite())
                 << '\n';
        }
        for (const std::string& note : session->facilityNotes()) out_ << "  note: " << note << '\n';
        timeline.follow(*session);
    }

    // How far the run's time has moved past the steps' written times: an
    // expectation with "within" leaves it where it held. An "at" line's time
    // stands as written (the parser made sure the run cannot be past it).
    int64_t slipMs = 0;
    for (const Step& step : run.steps) {
        // Example: an expectation with "within" written at 1000 ms that holds at 1300 ms gives a
        // slip of 300, so a step written at 1500 ms is carried out at 1800 ms. A step with
        // fromStart drops the slip and runs at its written time.
        if (step.fromStart) slipMs = 0;
        const int64_t atMs = step.atMs + slipMs;
        try {
            session->runUntil(atMs);
            if (const Action* action = std::get_if<Action>(&step.what)) {
                if (action->kind == Action::Kind::say) {
                    if (options_.narrate) timeline.say(action->text);
                } else {
                    session->perform(*action, out_);
                    session->runUntil(atMs);  // what falls due at once (a driver's task of 0 ms)
                }
            } else if (const Expectation* expectation = std::get_if<Expectation>(&step.what)) {
                const Outcome outcome = awaitExpectation(*expectation, *session, [&] {
                    if (options_.narrate) timeline.drainLog();
                });
                // Measured from the written time, not from `atMs`, so the new slip replaces the
                // old one instead of being added to it. With a slip of 300, an expectation written
                // at 2000 ms starts at 2300; if it ends at 2450 the slip becomes 450. This also
                // applies when the expectation was not met.
                if (expectation->withinMs) slipMs = clock.nowMs() - step.atMs;
                ++result.expectations;
                if (outcome.met) {
                    if (options_.narrate) timeline.note("ok", step.source);
                } else {
                    ++result.failures;
                    // The status only moves up from allHeld, and the loop goes on: a failed
                    // expectation does not end the run, whereas a step that throws does.
                    if (result.status == allHeld) result.status = failed;
                    err_ << where(scenario, step) << "expectation does not hold: " << step.source
                         << context(run, atMs) << "\n  expected: " << outcome.expected
                         << "\n  found:    " << outcome.found << '\n';
                    if (options_.narrate) timeline.note("FAILED", step.source);
                }
            }
        } catch (const RunStopped&) {
            // Gives the clock's own time as well as the step's due time, since the stop may come
            // while time is still moving towards the step. The status is left alone.
            err_ << where(scenario, step) << "stopped at " << formatDuration(clock.nowMs())
                 << ", before this step was done" << context(run, atMs) << '\n';
            result.stopped = true;
            ended();
            return;
        } catch (const StepError& error) {
            err_ << where(scenario, step) << error.what() << context(run, atMs) << '\n';
            if (result.status == allHeld) result.status = failed;
            ended();
            return;
        } catch (const HostError& error) {
            // Null when the step is an expectation. A failed load gives notRunnable, which also
            // keeps later runs from starting; any other step turns allHeld into `failed` and
            // leaves a worse status as it was.
            const Action* action = std::get_if<Action>(&step.what);
            err_ << where(scenario, step) << error.what() << context(run, atMs) << '\n';
            // A plug-in that cannot be loaded makes the scenario unrunnable,
            // not false.
            result.status = action != nullptr && action->kind == Action::Kind::load ? notRunnable
                            : result.status == allHeld                                 ? failed
                                                                                       : result.status;
            ended();
            return;
        } catch (const std::exception& error) {  // FacilityError, or the facility refusing a value
            err_ << where(scenario, step) << error.what() << context(run, atMs) << '\n';
            if (result.status == allHeld) result.status = failed;
            ended();
            return;
        }
    }
    // Log lines written since the last drain would otherwise be missing from the timeline.
    if (options_.narrate) timeline.drainLog();
    if (options_.showFinalPanel) {
        // Every automatic's own panel, each named when there are several.
        for (const RunSession::AutomaticView& automatic : session->automatics()) {
            // The id is dereferenced below to find the panel, so an automatic without one is
            // passed over.
            if (!automatic.id) continue;
            const std::string whose =
                session->namesAutomatics() && !automatic.composite.empty() ? " of " + automatic.composite : "";
            out_ << "\nThe panel" << whose << " at " << calendarText(calendar, clock.nowMs()) << ":\n"
                 << session->host().panels(*automatic.id).render("1");
        }
    }
    timeline.stop();
    ended();
}

}  // namespace panelhost::scenario
