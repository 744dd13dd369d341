// One run of the automatic: a Host on the given clock over a facility
// folder, the simulated facility built from it (a recorder and a studio
// status source for each composite instance, studios starting "off"), and
// the automatic itself once loaded. Scenario runs and the interactive
// program both act through it.
//
// Which recorder and studio the steps act on: those of the composite
// instance last named in an "instance" message, when the facility simulates
// it; otherwise those of the first composite it simulates. Composites it
// cannot simulate (as in a facility of deliberately broken ones) are passed
// over and noted.
//
// Threads and ownership: everything on the calling thread. The session owns
// its Host, the facility (with its recorders) and the automatic; the clock and the observers added
// are the caller's and must outlive the session.
#ifndef PANELHOST_SCENARIO_RUN_SESSION_H
#define PANELHOST_SCENARIO_RUN_SESSION_H

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "panelhost/core/host.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/recorder.h"
#include "panelhost/facility/studio_status_source.h"
#include "panelhost/scenario/run_record.h"
#include "panelhost/scenario/scenario.h"

namespace panelhost::scenario {

// A step that cannot be carried out as written (no automatic loaded, an
// instance the facility does not have): a clear text for the scenario's author.
class StepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SessionSettings {
    std::string pluginPath;
    std::string facilityDir;     // the folder the host works in
    CalendarStart calendar;      // local time at 0 ms, for a virtual clock
};

class RunSession {
public:
    // Throws HostError or FacilityError (from the core and the facility, clear
    // texts) when the facility folder cannot be used.
    RunSession(Clock& clock, const SessionSettings& settings);
    // Destroys the automatic first, so its log closes while the facility runs.
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // Not owned: must outlive the session.
    void addObserver(HostObserver& observer) { host_.addObserver(observer); }
    // Receives what the recorders do (their narration).
    void setRecorderNarrator(Recorder::Narrator narrator);

    // Carries out an action; "show" writes to `out`, "say" does nothing here.
    // Throws StepError for a step that cannot be carried out (a fault the
    // recorder refuses among them, with its reason), HostError for a plug-in
    // that cannot be loaded.
    void perform(const Action& action, std::ostream& out);
    // Virtual clocks: runs the host up to `ms` from the start.
    void runUntil(int64_t ms);

    Host& host() { return host_; }
    const Host& host() const { return host_; }
    const RunRecord& record() const { return record_; }
    const SessionSettings& settings() const { return settings_; }

    // The automatic (the last one loaded), if any was ever loaded.
    std::optional<ScriptId> automatic() const { return automatic_; }
    bool automaticAlive() const;
    // The recorder and studio the steps act on; null when the facility
    // simulates none. Owned by the session's facility, valid while it lives.
    Recorder* recorder() const;
    StudioStatusSource* studio() const;
    // The recorder, or StepError saying why the facility simulates none.
    Recorder& requireRecorder() const;
    // The composite instance they belong to ("" when none).
    std::string composite() const;
    Facility& facility() { return *facility_; }
    const Facility& facility() const { return *facility_; }
    // What the facility passed over, for the user.
    const std::vector<std::string>& facilityNotes() const { return facility_->notes(); }

    // The reply to the last parent message; nullopt before the first.
    const std::optional<std::string>& lastReply() const { return lastReply_; }

    std::string logPath() const;
    // The automatic's log, line by line (no line ends); empty when absent.
    std::vector<std::string> logLines() const;
    size_t logMark() const { return logMark_; }

    // A slot named by device and slot, or by an instance of the facility.
    // Throws StepError for an instance the host does not know.
    std::pair<int32_t, int32_t> resolve(const SlotRef& ref) const;
    std::string describe(const SlotRef& ref) const;

private:
    ScriptId requireAutomatic(const char* what) const;
    const FacilityAutomatic* target() const;
    void applyFault(const Fault& fault);
    void show(const Action& action, std::ostream& out);

    SessionSettings settings_;
    RunRecord record_;   // before host_: the host must go first, while it is still observed
    Host host_;
    std::unique_ptr<Facility> facility_;  // after host_: goes first
    std::string named_;                   // the composite of the last "instance" message
    std::optional<ScriptId> automatic_;
    std::optional<std::string> lastReply_;
    size_t logMark_ = 0;
};

}  // namespace panelhost::scenario

#endif
