// What the automatic did during a run, as the expectations look at it: the
// command texts it sent, the states it reported and the host's errors
// about it, each a RunList (run_list.h): the recent items in a bounded
// window, every item counted per script, and a mark that expectations
// count from. A run of any length, marked or not, holds a bounded amount.
//
// Threads and ownership: a HostObserver, called on the host's thread; the
// Host it observes does not own it, and it must stay added only while it lives.
#ifndef PANELHOST_SCENARIO_RUN_RECORD_H
#define PANELHOST_SCENARIO_RUN_RECORD_H

#include <string>

#include "panelhost/core/host.h"
#include "panelhost/scenario/run_list.h"

namespace panelhost::scenario {

class RunRecord final : public HostObserver {
public:
    RunRecord() : RunRecord(RunList::Limits{}) {}
    // The same limits for each list.
    explicit RunRecord(RunList::Limits limits) : sent_(limits), states_(limits), hostErrors_(limits) {}

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override;
    void onStateReported(ScriptId id, const std::string& panel, const std::string& state) override;
    void onHostError(ScriptId id, const std::string& message) override;

    // Mode 0 command texts of every script, in order, each with its script.
    const RunList& sent() const { return sent_; }
    // CS states, as "STATE" (the panel is always "1" for the automatic).
    const RunList& states() const { return states_; }
    // Host errors; kNoScript for one tied to no script.
    const RunList& hostErrors() const { return hostErrors_; }

    // Later list expectations look only at what comes after this.
    void mark();

private:
    RunList sent_;
    RunList states_;
    RunList hostErrors_;
};

}  // namespace panelhost::scenario

#endif
