// Runs parsed scenarios in virtual time, each run in a fresh Host over a
// fresh scratch copy of its facility folder, and reports every expectation
// that does not hold as "FILE:LINE: ..." with what was expected and found.
//
// Threads and ownership: the calling thread; writes to streams it does not own.
#ifndef PANELHOST_SCENARIO_SCENARIO_RUNNER_H
#define PANELHOST_SCENARIO_SCENARIO_RUNNER_H

#include <functional>
#include <ostream>
#include <string>

#include "panelhost/scenario/scenario.h"
#include "panelhost/scenario/timeline.h"

namespace panelhost::scenario {

class RunSession;
struct ScenarioResult;

// Exit statuses, as the program hands them on.
enum RunStatus : int {
    allHeld = 0,       // every expectation held
    failed = 1,        // an expectation did not hold, or a step could not be carried out
    notRunnable = 2,   // the plug-in or the facility cannot be used (or a scenario is malformed)
};

struct RunnerOptions {
    std::string pluginPath;
    std::string defaultFacility;   // for runs whose scenario names no facility
    bool narrate = false;          // print the timeline of each run
    Timeline::Detail detail = Timeline::Detail::story;
    bool showFinalPanel = false;   // print the panel at the end of each run
    bool keepScratch = false;      // leave the scratch facility folders on disk (their paths are printed)
    bool quiet = false;            // no PASS line for a file whose expectations all held
    int width = Timeline::kDefaultWidth;  // columns of the timeline
    // Asked before each step and between events while a run's time goes
    // on: true ends the run there (see ScenarioResult::stopped). Empty:
    // never.
    std::function<bool()> stopRequested;
    // Each run's session, for whoever observes runs (the timeline
    // picture): given once the session is made, before the run's first
    // step, and again after its last, also when the run ended early, while
    // the session still lives. Empty: nothing is called.
    std::function<void(RunSession&, const Scenario&, const Run&)> sessionStarted;
    std::function<void(RunSession&, const ScenarioResult&)> sessionEnded;
};

struct ScenarioResult {
    RunStatus status = allHeld;  // of what ran before a stop
    int expectations = 0;  // checked
    int failures = 0;      // did not hold
    // A stop request ended a run early: the scenario is not finished, and
    // no run after it started. Not a failure of its own.
    bool stopped = false;
};

class ScenarioRunner {
public:
    // `out` gets the timeline, "show" output and the PASS/FAIL lines; `err`
    // gets each failure and error.
    ScenarioRunner(RunnerOptions options, std::ostream& out, std::ostream& err);

    ScenarioResult run(const Scenario& scenario);

private:
    void runOne(const Scenario& scenario, const Run& run, ScenarioResult& result);

    RunnerOptions options_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace panelhost::scenario

#endif
