// Whether an expectation holds in a run, and if not, what was expected and
// what was found, in words a scenario's author can act on.
#ifndef PANELHOST_SCENARIO_EXPECTATION_CHECK_H
#define PANELHOST_SCENARIO_EXPECTATION_CHECK_H

#include <string>

#include "panelhost/scenario/run_session.h"
#include "panelhost/scenario/scenario.h"

namespace panelhost::scenario {

struct Outcome {
    bool met = false;
    std::string expected;  // "slot 301:1 (rot_error_flag) is \"0\""
    std::string found;     // "\"5\""
};

// Reads the session only. Throws StepError for an expectation that cannot
// be checked as written (an instance the facility lacks, no automatic ever
// loaded for a panel or timer expectation).
Outcome checkExpectation(const Expectation& expectation, const RunSession& session);

}  // namespace panelhost::scenario

#endif
