#include "panelhost/scenario/run_record.h"

namespace panelhost::scenario {

void RunRecord::onCommand(ScriptId, const std::string& text, int32_t mode) {
    if (mode == 0) sent_.push_back(text);
}

void RunRecord::onStateReported(ScriptId, const std::string&, const std::string& state) { states_.push_back(state); }

void RunRecord::onHostError(ScriptId, const std::string& message) { hostErrors_.push_back(message); }

void RunRecord::mark() {
    sentMark_ = sent_.size();
    stateMark_ = states_.size();
    hostErrorMark_ = hostErrors_.size();
}

}  // namespace panelhost::scenario
