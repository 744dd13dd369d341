// Runs parsed scenarios, each of their runs through the session executor
// (session_executor.h): a fresh Host over a fresh scratch copy of its
// facility folder, in virtual time. Reports every expectation that does not
// hold as "FILE:LINE: ..." with what was expected and found, and each file's
// PASS, FAIL or STOPPED line.
//
// Threads and ownership: the calling thread; writes to streams it does not
// own; the observers added are the caller's.
#ifndef PANELHOST_SESSION_SCENARIO_RUNNER_H
#define PANELHOST_SESSION_SCENARIO_RUNNER_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "panelhost/scenario/scenario.h"
#include "panelhost/scenario/timeline.h"
#include "panelhost/session/run_narration.h"
#include "panelhost/session/run_observer.h"
#include "panelhost/session/session_executor.h"

namespace panelhost::session {

struct RunnerOptions {
    std::string pluginPath;
    std::string defaultFacility;   // for runs whose scenario names no facility
    bool narrate = false;          // print the timeline of each run
    scenario::Timeline::Detail detail = scenario::Timeline::Detail::story;
    bool showFinalPanel = false;   // print the panel at the end of each run
    bool keepScratch = false;      // leave the scratch facility folders on disk (their paths are printed)
    bool quiet = false;            // no PASS line for a file whose expectations all held
    int width = scenario::Timeline::kDefaultWidth;  // columns of the timeline
    // Asked before each step and between events while a run's time goes
    // on: true ends the run there (see ScenarioResult::stopped). Empty:
    // never.
    std::function<bool()> stopRequested;
};

class ScenarioRunner {
public:
    // `out` gets the timeline, "show" output and the PASS lines; `err`
    // gets each failure and error.
    ScenarioRunner(RunnerOptions options, std::ostream& out, std::ostream& err);

    // Told of every run, after the narration (not owned).
    void addObserver(RunObserver& observer) { executor_.addObserver(observer); }

    ScenarioResult run(const scenario::Scenario& scenario);

private:
    RunnerOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<RunNarration> narration_;
    SessionExecutor executor_;
};

}  // namespace panelhost::session

#endif
