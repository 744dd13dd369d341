/*
 * Takes a scenario's runs in order through one executor, all adding to a single ScenarioResult,
 * and words the closing line from that total. Counts and status therefore cover the whole
 * scenario, not its last run.
 */
#include "panelhost/session/scenario_runner.h"

namespace panelhost::session {

namespace {

ExecutorOptions executorOptions(const RunnerOptions& options) {
    ExecutorOptions executor;
    executor.pluginPath = options.pluginPath;
    executor.defaultFacility = options.defaultFacility;
    executor.keepScratch = options.keepScratch;
    executor.showFinalPanel = options.showFinalPanel;
    executor.stopRequested = options.stopRequested;
    return executor;
}

}  // namespace

// The parameter is moved from first, so the executor's options are built from options_, which must
// stay declared ahead of executor_.
ScenarioRunner::ScenarioRunner(RunnerOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), executor_(executorOptions(options_), out, err) {
    if (options_.narrate) {
        narration_ = std::make_unique<RunNarration>(out_, options_.detail, options_.width);
        executor_.addObserver(*narration_);
    }
}

ScenarioResult ScenarioRunner::run(const scenario::Scenario& scenario) {
    ScenarioResult result;
    for (const scenario::Run& run : scenario.runs) {
        executor_.execute(scenario, run, result);
        // A run that merely failed does not end the loop: later runs still execute and add to the
        // counts.
        if (result.status == notRunnable || result.stopped) break;
    }
    // Tested ahead of the status, because a stop leaves the status as it was, possibly still
    // allHeld.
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
        // A step that throws sets failed without counting a failure, so this can read "0 of 3";
        // the added words explain it.
        err_ << "FAIL " << scenario.path << ": " << result.failures << " of " << result.expectations
             << " expectations did not hold" << (result.failures == 0 ? " (a step could not be carried out)" : "")
             << '\n';
    } else {
        err_ << "FAIL " << scenario.path << ": could not be run\n";
    }
    return result;
}

}  // namespace panelhost::session
