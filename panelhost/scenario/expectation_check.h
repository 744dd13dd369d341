// Whether an expectation holds in a run, and if not, what was expected and
// what was found, in words a scenario's author can act on.
#ifndef PANELHOST_SCENARIO_EXPECTATION_CHECK_H
#define PANELHOST_SCENARIO_EXPECTATION_CHECK_H

#include <functional>
#include <string>

#include "panelhost/scenario/scenario.h"
#include "panelhost/session/run_session.h"

namespace panelhost::scenario {

struct Outcome {
    bool met = false;
    std::string expected;  // "slot 301:1 (rot_error_flag) is \"0\""
    std::string found;     // "\"5\""
};

// Reads the session only. Throws StepError for an expectation that cannot
// be checked as written (an instance the facility lacks, no automatic ever
// loaded for a panel or timer expectation).
Outcome checkExpectation(const Expectation& expectation, const session::RunSession& session);

// Checks as checkExpectation does; with "within", also after each later
// moment at which something is due (a timer tick, a facility task), running
// the session's virtual clock on, until the expectation holds or its window
// has passed. The clock then stands at the moment it held, or at the end of
// the window; a failure's texts name the window. `beforeCheck` (may be
// empty) is called before each check. Throws as checkExpectation does, and
// HostError for a clock that is not virtual.
Outcome awaitExpectation(const Expectation& expectation, session::RunSession& session,
                         const std::function<void()>& beforeCheck = {});

}  // namespace panelhost::scenario

#endif
