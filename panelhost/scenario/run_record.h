// What the automatic did during a run, as the expectations look at it: the
// command texts it sent, the states it reported, the host's errors about it
// and the replies to parent messages, each list with a mark that
// expectations count from.
//
// Threads and ownership: a HostObserver, called on the host's thread; the
// Host it observes does not own it, and it must stay added only while it lives.
#ifndef PANELHOST_SCENARIO_RUN_RECORD_H
#define PANELHOST_SCENARIO_RUN_RECORD_H

#include <cstddef>
#include <string>
#include <vector>

#include "panelhost/core/host.h"

namespace panelhost::scenario {

class RunRecord final : public HostObserver {
public:
    void onCommand(ScriptId id, const std::string& text, int32_t mode) override;
    void onStateReported(ScriptId id, const std::string& panel, const std::string& state) override;
    void onHostError(ScriptId id, const std::string& message) override;

    // Mode 0 command texts of every script, in order.
    const std::vector<std::string>& sent() const { return sent_; }
    // CS states, as "STATE" (the panel is always "1" for the automatic).
    const std::vector<std::string>& states() const { return states_; }
    const std::vector<std::string>& hostErrors() const { return hostErrors_; }
    // The script of each item of the list above at the same index
    // (kNoScript for a host error tied to none), so that a facility of
    // several automatics can show each its own.
    const std::vector<ScriptId>& sentBy() const { return sentBy_; }
    const std::vector<ScriptId>& statesBy() const { return statesBy_; }
    const std::vector<ScriptId>& hostErrorsBy() const { return hostErrorsBy_; }

    // Later list expectations look only at what comes after this.
    void mark();
    size_t sentMark() const { return sentMark_; }
    size_t stateMark() const { return stateMark_; }
    size_t hostErrorMark() const { return hostErrorMark_; }

private:
    std::vector<std::string> sent_;
    std::vector<std::string> states_;
    std::vector<std::string> hostErrors_;
    std::vector<ScriptId> sentBy_;
    std::vector<ScriptId> statesBy_;
    std::vector<ScriptId> hostErrorsBy_;
    size_t sentMark_ = 0;
    size_t stateMark_ = 0;
    size_t hostErrorMark_ = 0;
};

}  // namespace panelhost::scenario

#endif
