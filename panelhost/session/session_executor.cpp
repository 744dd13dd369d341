/*
 * Plays one run against a virtual clock: it builds the setup, moves the session's time to each
 * step, carries the step out and passes what happened to the observers. Time advances only through
 * the session, and a wait that ends late shifts the steps after it. An expectation that does not
 * hold is counted and the loop goes on, while an exception from a step ends the loop. The result
 * belongs to the caller and may already hold earlier runs, so it is only added to or worsened.
 */
#include "panelhost/session/session_executor.h"

#include <memory>

#include "panelhost/core/clock.h"
#include "panelhost/scenario/calendar_time.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/scenario/expectation_check.h"
#include "panelhost/session/run_setup.h"

namespace panelhost::session {

using scenario::Action;
using scenario::Expectation;
using scenario::Run;
using scenario::Scenario;
using scenario::Step;

namespace {

std::string where(const Scenario& scenario, const Step& step) {
    return scenario::fileOf(scenario, step.file) + ":" + std::to_string(step.line) + ": ";
}

std::string context(const Run& run, int64_t atMs) {
    std::string text = "  (at " + scenario::formatDuration(atMs);
    if (!run.title.empty()) text += " in the run \"" + run.title + "\"";
    return text + ")";
}

// Relies on the order of the RunStatus values: a later failed cannot replace an earlier
// notRunnable, for example.
void worsen(ScenarioResult& result, RunStatus status) {
    if (status > result.status) result.status = status;
}

}  // namespace

SessionExecutor::SessionExecutor(ExecutorOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err) {}

void SessionExecutor::execute(const Scenario& scenario, const Run& run, ScenarioResult& result) {
    const int runLine = run.line > 0 ? run.line : 0;
    const std::string setupWhere =
        options_.setupProblemsNameTheFile
            ? scenario::fileOf(scenario, run.file) + ":" + (runLine > 0 ? std::to_string(runLine) + ":" : "") + " "
            : std::string("panelhost: ");

    SetupOptions setupOptions;
    setupOptions.pluginPath = options_.pluginPath;
    setupOptions.facilityDir = run.facility.empty() ? options_.defaultFacility : run.facility;
    setupOptions.keep = options_.keepScratch;
    setupOptions.files = run.files;
    const scenario::CalendarStart calendar = run.calendar.value_or(scenario::CalendarStart{});
    setupOptions.calendar = calendar;
    // Declared before setup so that it is destroyed after it; the session inside the setup works
    // on this clock.
    VirtualClock clock;
    std::unique_ptr<RunSetup> setup;
    try {
        setup = std::make_unique<RunSetup>(clock, setupOptions);
    } catch (const SetupError& error) {
        err_ << setupWhere << error.what() << '\n';
        worsen(result, notRunnable);
        // Observers hear nothing of a run whose setup failed, neither runStarted nor runEnded.
        return;
    }
    if (options_.keepScratch) {
        out_ << "The run" << (run.title.empty() ? "" : " \"" + run.title + "\"") << " uses the facility copy "
             << setup->dir() << " (kept)\n";
    }
    RunSession& session = setup->session();
    session.setStopRequest(options_.stopRequested);
    if (!session.logProblem().empty()) {
        err_ << setupWhere << "note: the automatic's log cannot be written: " << session.logProblem() << '\n';
    }
    const RunInHand inHand{scenario, run, *setup};
    tell([&](RunObserver& observer) { observer.runStarted(session, inHand); });

    // How far the run's time has moved past the steps' written times: an
    // expectation with "within" leaves it where it held. An "at" line's time
    // stands as written (the parser made sure the run cannot be past it).
    int64_t slipMs = 0;
    for (const Step& step : run.steps) {
        // Example: a step written at 1000 ms with "within" ends its wait at 1300, so slipMs is 300
        // and a following step written at 2000 runs at 2300. A step counted from the start drops
        // the slip and runs at its written time.
        if (step.fromStart) slipMs = 0;
        const int64_t atMs = step.atMs + slipMs;
        try {
            // Brings the run's time up to the step first, so what is due earlier has happened
            // before the step acts or checks.
            session.runUntil(atMs);
            carryOut(step, session, atMs, scenario, run, result);
            if (const auto* expectation = std::get_if<Expectation>(&step.what); expectation && expectation->withinMs) {
                // Set, not added to: the difference from the written time already includes any
                // earlier slip. If the step written at 2000 ran at 2300 and its own wait ended at
                // 2400, the slip is 400. This is also done when the expectation did not hold,
                // since the run goes on from wherever the clock stands.
                slipMs = clock.nowMs() - step.atMs;
            }
        } catch (const RunStopped&) {
            err_ << where(scenario, step) << "stopped at " << scenario::formatDuration(clock.nowMs())
                 << ", before this step was done" << context(run, atMs) << '\n';
            // The status stays as it was; callers must look at stopped to know that the run was
            // cut short.
            result.stopped = true;
            // Leaves the loop, not the function, so runEnded is still told.
            break;
        } catch (const HostError& error) {
            err_ << where(scenario, step) << error.what() << context(run, atMs) << '\n';
            // A plug-in that cannot be loaded makes the run unrunnable, not false.
            const auto* action = std::get_if<Action>(&step.what);
            const bool loading =
                action != nullptr && (action->kind == Action::Kind::load || action->kind == Action::Kind::start);
            worsen(result, loading ? notRunnable : failed);
            break;
        } catch (const std::exception& error) {  // StepError, FacilityError, the facility refusing a value
            err_ << where(scenario, step) << error.what() << context(run, atMs) << '\n';
            worsen(result, failed);
            break;
        }
    }
    // Reached after a normal end and after each break above, so a runStarted is paired with a
    // runEnded here.
    tell([&](RunObserver& observer) { observer.runEnded(session, result); });
    // A failed run still shows its panels; the status tested is the caller's running total, not
    // this run's alone.
    if (options_.showFinalPanel && result.status != notRunnable && !result.stopped) {
        showFinalPanels(session, calendar);
    }
}

// Handles the two kinds of step, an action or an expectation. Exceptions pass through to execute,
// which decides how the run ends.
void SessionExecutor::carryOut(const Step& step, RunSession& session, int64_t atMs, const Scenario& scenario,
                               const Run& run, ScenarioResult& result) {
    if (const auto* action = std::get_if<Action>(&step.what)) {
        switch (action->kind) {
            case Action::Kind::say:
                tell([&](RunObserver& observer) { observer.said(action->text); });
                // Returns without the closing runUntil, as speaking only informs the observers and
                // makes nothing fall due.
                return;
            case Action::Kind::start: {
                // Observers are told once loading has returned, so a load that throws is never
                // announced as loaded.
                const std::string note = session.loadEveryAutomatic();
                tell([&](RunObserver& observer) { observer.loaded(session, note); });
                break;
            }
            case Action::Kind::load:
                session.perform(*action, out_);
                tell([&](RunObserver& observer) { observer.loaded(session, ""); });
                break;
            default:
                session.perform(*action, out_);
                break;
        }
        session.runUntil(atMs);  // what falls due at once (a driver's task of 0 ms)
        return;
    }
    const auto* expectation = std::get_if<Expectation>(&step.what);
    if (expectation == nullptr) return;
    const scenario::Outcome outcome = scenario::awaitExpectation(
        *expectation, session, [&] { tell([](RunObserver& observer) { observer.checking(); }); });
    // Counted after the wait, so an expectation cut off by a stop or an exception is not included
    // among those checked.
    ++result.expectations;
    if (!outcome.met) {
        ++result.failures;
        worsen(result, failed);
        err_ << where(scenario, step) << "expectation does not hold: " << step.source << context(run, atMs)
             << "\n  expected: " << outcome.expected << "\n  found:    " << outcome.found << '\n';
    }
    // Told for both outcomes, and after the counts and status have been updated.
    tell([&](RunObserver& observer) { observer.checked(step, outcome); });
}

void SessionExecutor::showFinalPanels(RunSession& session, const scenario::CalendarStart& calendar) {
    // Every automatic's own panel, each named when there are several.
    for (const RunSession::AutomaticView& automatic : session.automatics()) {
        // An automatic without an id has no panel to look up, and the id is dereferenced below.
        if (!automatic.id) continue;
        const std::string whose =
            session.namesAutomatics() && !automatic.composite.empty() ? " of " + automatic.composite : "";
        out_ << "\nThe panel" << whose << " at "
             << scenario::calendarText(calendar, session.host().clock().nowMs()) << ":\n"
             << session.host().panels(*automatic.id).render("1");
    }
}

}  // namespace panelhost::session
