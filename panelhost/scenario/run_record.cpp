#include "panelhost/scenario/run_record.h"

namespace panelhost::scenario {

void RunRecord::onCommand(ScriptId id, const std::string& text, int32_t mode) {
    if (mode != 0) return;
    sent_.push_back(text);
    sentBy_.push_back(id);
}

void RunRecord::onStateReported(ScriptId id, const std::string&, const std::string& state) {
    states_.push_back(state);
    statesBy_.push_back(id);
}

void RunRecord::onHostError(ScriptId id, const std::string& message) {
    hostErrors_.push_back(message);
    hostErrorsBy_.push_back(id);
}

void RunRecord::mark() {
    sentMark_ = sent_.size();
    stateMark_ = states_.size();
    hostErrorMark_ = hostErrors_.size();
}

}  // namespace panelhost::scenario
