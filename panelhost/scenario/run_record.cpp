/*
 * The host's callbacks each append to one bounded list, and one mark() call sets the boundary in
 * all three together.
 */
#include "panelhost/scenario/run_record.h"

namespace panelhost::scenario {

void RunRecord::onCommand(ScriptId id, const std::string& text, int32_t mode) {
    // Commands of other modes are neither kept nor counted.
    if (mode != 0) return;
    sent_.add(id, text);
}

void RunRecord::onStateReported(ScriptId id, const std::string&, const std::string& state) { states_.add(id, state); }

void RunRecord::onHostError(ScriptId id, const std::string& message) { hostErrors_.add(id, message); }

void RunRecord::mark() {
    sent_.mark();
    states_.mark();
    hostErrors_.mark();
}

}  // namespace panelhost::scenario
