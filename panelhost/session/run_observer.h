// What a run of the session executor (session_executor.h) tells those who
// watch it: its start, its narration, what it loaded, each expectation's
// result and its end. The timeline's narration, the timeline picture and the
// demo's summary are such observers; each does nothing for what it does not
// override.
//
// Threads and ownership: the executor's thread. An observer is the caller's
// and must outlive the runs it watches; what it adds to the session's host
// it must take off again in runEnded, before the session goes.
#ifndef PANELHOST_SESSION_RUN_OBSERVER_H
#define PANELHOST_SESSION_RUN_OBSERVER_H

#include <string>

#include "panelhost/scenario/expectation_check.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/run_setup.h"

namespace panelhost::session {

// Exit statuses, as the program hands them on.
enum RunStatus : int {
    allHeld = 0,       // every expectation held
    failed = 1,        // an expectation did not hold, or a step could not be carried out
    notRunnable = 2,   // the plug-in or the facility cannot be used (or a scenario is malformed)
};

// What the runs of a scenario came to, counted over its runs.
struct ScenarioResult {
    RunStatus status = allHeld;  // of what ran before a stop
    int expectations = 0;  // checked
    int failures = 0;      // did not hold
    // A stop request ended a run early: the scenario is not finished, and
    // no run after it started. Not a failure of its own.
    bool stopped = false;
};

// The run in hand, for observers that name it.
struct RunInHand {
    const scenario::Scenario& scenario;
    const scenario::Run& run;
    const RunSetup& setup;
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // The session is made, before the first step.
    virtual void runStarted(RunSession& /*session*/, const RunInHand& /*run*/) {}
    // A "say" step.
    virtual void said(const std::string& /*text*/) {}
    // A load or start step carried out; `note` is what the session has to
    // say of it ("" for nothing).
    virtual void loaded(RunSession& /*session*/, const std::string& /*note*/) {}
    // Before each look at an expectation, also while one waits with "within".
    virtual void checking() {}
    virtual void checked(const scenario::Step& /*step*/, const scenario::Outcome& /*outcome*/) {}
    // The steps are over: all done, or ended early by a failure or a stop
    // (`result` says which, counted up to this run). The session still lives.
    virtual void runEnded(RunSession& /*session*/, const ScenarioResult& /*result*/) {}
};

}  // namespace panelhost::session

#endif
