// What a host sees, a line each on the error output, for reading a fuzz
// target's reproducer: added as an observer when FUZZ_TRACE is set.
#ifndef DECKCUE_FUZZ_HOST_TRACE_H
#define DECKCUE_FUZZ_HOST_TRACE_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/core/host_command.h"

class HostTrace final : public panelhost::HostObserver {
public:
    explicit HostTrace(const panelhost::Clock& clock) : clock_(clock) {}
    static bool wanted() { return std::getenv("FUZZ_TRACE") != nullptr; }

    void onCommand(panelhost::ScriptId id, const std::string& text, int32_t mode) override {
        line(id, (mode == VELK_HOST_RELEASE ? "hands back " : "sends ") + panelhost::quotedForMessage(text));
    }
    void onRevertive(panelhost::ScriptId id, int32_t device, int32_t slot, const std::string& value) override {
        line(id, "gets " + std::to_string(device) + ":" + std::to_string(slot) + " " +
                     panelhost::quotedForMessage(value));
    }
    void onTimerTick(panelhost::ScriptId id, int32_t timerId) override { line(id, "ticks " + std::to_string(timerId)); }
    void onHostError(panelhost::ScriptId id, const std::string& message) override { line(id, "host error " + message); }
    void onScriptEvent(panelhost::ScriptId id, const std::string& what) override { line(id, what); }

private:
    void line(panelhost::ScriptId id, const std::string& what) const {
        std::fprintf(stderr, "%8lld ms script %d %s\n", static_cast<long long>(clock_.nowMs()), id, what.c_str());
    }
    const panelhost::Clock& clock_;
};

#endif
