// Runs one run of a scenario in virtual time: the run's setup (a fresh
// scratch copy of its facility, with its facility-files, and a session on a
// virtual clock of its own), its steps in order, each expectation checked
// when its time comes, and the panels at its end. Every mode that runs steps
// in virtual time runs them here: the scenario files and the demo.
//
// Errors: a failing expectation counts and the run goes on; a step that
// cannot be carried out ends the run as failed; a plug-in that cannot be
// loaded, or a facility or plug-in the setup cannot use, as not runnable; a
// stop request ends it as stopped. Each is reported on `err` as
// "FILE:LINE: ..." with what was expected and found.
//
// Threads and ownership: the calling thread. Writes to streams it does not
// own; the observers are the caller's.
#ifndef PANELHOST_SESSION_SESSION_EXECUTOR_H
#define PANELHOST_SESSION_SESSION_EXECUTOR_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "panelhost/scenario/scenario.h"
#include "panelhost/session/run_observer.h"

namespace panelhost::session {

struct ExecutorOptions {
    std::string pluginPath;
    std::string defaultFacility;  // for runs that name no facility
    bool keepScratch = false;     // leave the scratch copies on disk (their paths are printed)
    bool showFinalPanel = false;  // print every automatic's panel at the end of a run
    // False: problems of the setup (and a log that cannot be written) are
    // the program's, said as "panelhost: ...", for a run whose facility
    // comes from the command line alone (the demo); true: they name the
    // scenario file and the run's line.
    bool setupProblemsNameTheFile = true;
    // Asked before each step and between events while a run's time goes
    // on: true ends the run there. Empty: never.
    std::function<bool()> stopRequested;
};

class SessionExecutor {
public:
    // `out` gets "show" output, the kept copy's path and the final panels;
    // `err` gets each failure and error.
    SessionExecutor(ExecutorOptions options, std::ostream& out, std::ostream& err);

    // Not owned; told of every run in the order added.
    void addObserver(RunObserver& observer) { observers_.push_back(&observer); }

    // Runs `run` of `scenario`, counting into `result` (its status only
    // ever gets worse).
    void execute(const scenario::Scenario& scenario, const scenario::Run& run, ScenarioResult& result);

private:
    // What a step does; throws what the session throws.
    void carryOut(const scenario::Step& step, RunSession& session, int64_t atMs, const scenario::Scenario& scenario,
                  const scenario::Run& run, ScenarioResult& result);
    void showFinalPanels(RunSession& session, const scenario::CalendarStart& calendar);
    template <typename Call>
    void tell(Call call) {
        for (RunObserver* observer : observers_) call(*observer);
    }

    ExecutorOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<RunObserver*> observers_;
};

}  // namespace panelhost::session

#endif
