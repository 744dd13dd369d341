// Passes an observer what the host tells it, except a panel write that
// leaves the property as it was: a recorder writes its remaining time every
// second and a retry its alarm every 500 ms, and the run console is for what
// changed (--verbose passes every write).
//
// Threads and ownership: a HostObserver on the host's thread; the next
// observer is the caller's and must outlive it.
#ifndef PANELHOST_APP_QUIET_PANEL_H
#define PANELHOST_APP_QUIET_PANEL_H

#include <map>
#include <string>
#include <tuple>

#include "panelhost/core/host.h"

namespace panelhost::app {

class QuietPanel final : public HostObserver {
public:
    QuietPanel(HostObserver& next, bool everyWrite) : next_(next), everyWrite_(everyWrite) {}

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override { next_.onCommand(id, text, mode); }
    void onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) override {
        next_.onRevertive(id, device, slot, value);
    }
    void onTimerTick(ScriptId id, int32_t timerId) override { next_.onTimerTick(id, timerId); }
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override {
        next_.onSlotChanged(device, slot, value);
    }
    void onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                        const std::string& property, const std::string& value) override;
    void onStateReported(ScriptId id, const std::string& panel, const std::string& state) override {
        next_.onStateReported(id, panel, state);
    }
    void onHostError(ScriptId id, const std::string& message) override { next_.onHostError(id, message); }
    void onScriptEvent(ScriptId id, const std::string& what) override { next_.onScriptEvent(id, what); }

private:
    using Key = std::tuple<ScriptId, std::string, std::string, std::string>;
    HostObserver& next_;
    bool everyWrite_;
    std::map<Key, std::string> shown_;  // the last value of every property written
};

}  // namespace panelhost::app

#endif
