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
// Several automatics: use(COMPOSITE) makes the steps that follow act on an
// automatic of that composite, one of its own (loaded, given messages,
// destroyed and expected of by itself), with that composite's recorder and
// studio. Before any use() the steps act on one automatic as above.
//
// The log: every automatic of a facility appends to the same file, one
// flushed line at a time, and no line names its writer. The host calls one
// script at a time, so the session reads the file before and after each
// call into a script and gives each new line to the script that was called;
// a run sees only the lines written after it started.
//
// Bounded: the lists of a run (the record's and the log's) keep a window of
// their recent items (the constructor's `listLimits`) and counts of the rest,
// so that a run of any length, marked or not, holds a bounded amount.
//
// Threads and ownership: everything on the calling thread. The session owns
// its Host, the facility (with its recorders) and the automatic; the clock and the observers added
// are the caller's and must outlive the session.
#ifndef PANELHOST_SESSION_RUN_SESSION_H
#define PANELHOST_SESSION_RUN_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "panelhost/core/host.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility.h"
#include "panelhost/facility/recorder.h"
#include "panelhost/facility/studio_status_source.h"
#include "panelhost/scenario/run_list.h"
#include "panelhost/scenario/run_record.h"
#include "panelhost/scenario/scenario.h"

namespace panelhost::session {

// A step that cannot be carried out as written (no automatic loaded, an
// instance the facility does not have): a clear text for the scenario's author.
class StepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stop request ended runUntil between two events (setStopRequest).
class RunStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SessionSettings {
    std::string pluginPath;
    std::string facilityDir;     // the folder the host works in
    scenario::CalendarStart calendar;      // local time at 0 ms, for a virtual clock
};

class RunSession {
public:
    // Throws HostError or FacilityError (from the core and the facility, clear
    // texts) when the facility folder cannot be used. `listLimits`: the
    // window of each of the run's lists (commands sent, states, host
    // errors, log lines), what a run of any length keeps of them.
    // `facility`: the facility's own settings (real decks and the loop they
    // run on), for a program that starts the facility itself once it
    // narrates it: the facility is then built with them and not started.
    // Without them it is built as a virtual-time run needs it, and started.
    RunSession(Clock& clock, const SessionSettings& settings, scenario::RunList::Limits listLimits = {},
               const std::optional<FacilitySettings>& facility = std::nullopt);
    // Destroys the automatics first, so their log closes while the facility runs.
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
    void perform(const scenario::Action& action, std::ostream& out);
    // Virtual clocks: runs the host up to `ms` from the start. With a stop
    // request, asks it first and again before each later moment at which
    // something is due, and throws RunStopped when it says true: the clock
    // then stands at the last moment run, everything due then fired.
    void runUntil(int64_t ms);
    // Empty (the default): runUntil never stops early.
    void setStopRequest(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }

    Host& host() { return host_; }
    const Host& host() const { return host_; }
    const scenario::RunRecord& record() const { return record_; }
    const SessionSettings& settings() const { return settings_; }

    // The automatic the steps act on (the last one loaded for it), if any
    // was ever loaded.
    std::optional<ScriptId> automatic() const { return current().id; }

    // What a host does at start: loads the automatic of every composite
    // instance of the facility and gives each its instance, then acts on the
    // first. A facility of one composite, or of none the host can simulate,
    // gets one automatic as before, given the instance that the steps act on.
    // Returns what the user should know (one line), "" for nothing.
    // Throws as perform() does, and RunStopped when the stop request (see
    // setStopRequest) says true between two automatics.
    std::string loadEveryAutomatic();
    // Makes the steps act on the automatic of `composite`, made (not yet
    // loaded) on first use. Throws StepError for a composite the facility
    // does not list.
    void use(const std::string& composite);
    // Every automatic the session runs: its composite ("" for one no
    // composite was chosen for and no instance given yet) and the last
    // script loaded for it, in the order they were first used.
    struct AutomaticView {
        std::string composite;
        std::optional<ScriptId> id;
    };
    std::vector<AutomaticView> automatics() const;
    // The composite the script's automatic is about ("" when none).
    std::string compositeOf(ScriptId id) const;
    // True when lines about an automatic should name it: the facility has
    // several composites and more than one automatic, or one chosen by use().
    bool namesAutomatics() const;
    // Whether an item of a list (a command, a state, a host error, a log
    // line) is one of the automatic's the steps act on; items tied to no
    // script belong to every automatic.
    bool ownsItem(ScriptId id) const;
    bool automaticAlive() const;
    // Destroys every automatic still alive, as the end of the run does.
    void destroyAutomatics();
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
    const std::optional<std::string>& lastReply() const { return current().lastReply; }

    std::string logPath() const;
    // Why the log cannot be written, checked when the session starts ("" when
    // it can): the path and the system's reason.
    const std::string& logProblem() const { return logProblem_; }
    // The automatic's log lines written since the run started and still
    // kept, line by line (no line ends), from the line numbered `from` on.
    std::vector<std::string> logLines(size_t from = 0) const;
    // The number of the first log line after the last mark.
    size_t logMark() const { return allLogLines().markIndex(); }
    // The lines of the run's log, each with the script that wrote it: the
    // recent ones, numbered from the run's first (see run_list.h). A line
    // longer than kLongestLogLine is kept cut, its length said at its end.
    using LogLine = scenario::RunItem;
    const scenario::RunList& allLogLines() const;
    static constexpr size_t kLongestLogLine = 64 * 1024;

    // A slot named by device and slot, or by an instance of the facility.
    // Throws StepError for an instance the host does not know.
    std::pair<int32_t, int32_t> resolve(const scenario::SlotRef& ref) const;
    std::string describe(const scenario::SlotRef& ref) const;
    // The instance with `role` in the composite the steps act on. Throws
    // StepError when there is no such composite or it has no such member.
    std::string roleInstance(scenario::MemberRole role) const;
    // The instance with `role` in `composite`, "" when it has none. Throws
    // FacilityError when the instances document cannot be read.
    std::string member(const std::string& composite, scenario::MemberRole role) const;

private:
    struct AutomaticRun {
        std::string composite;              // "" for the one before any use()
        std::optional<ScriptId> id;         // the last one loaded
        std::vector<ScriptId> ids;          // every one loaded for it
        std::string named;                  // the composite of its last "instance" message
        std::optional<std::string> lastReply;
    };
    // Reads the shared log and gives each new line to the script whose call
    // wrote it (see the header's comment).
    class LogFollower final : public HostObserver {
    public:
        explicit LogFollower(scenario::RunList::Limits limits) : lines_(limits) {}
        void start(const std::string& path);
        // Before a call into `next`: what came so far was the last caller's.
        void before(ScriptId next);
        // After a call into `id` that no hook preceded (a load, a teardown).
        void after(ScriptId id);
        void read();
        scenario::RunList& lines() { return lines_; }

        void onCommand(ScriptId id, const std::string& text, int32_t mode) override;
        void onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) override;
        void onTimerTick(ScriptId id, int32_t timerId) override;
        void onScriptEvent(ScriptId id, const std::string& what) override;

    private:
        // The bytes read, split into lines.
        void take(const char* data, size_t size);
        void endLine();

        std::string path_;
        int64_t offset_ = 0;
        std::string partial_;        // the line read so far, at most kLongestLogLine of it
        size_t partialLength_ = 0;   // its whole length
        ScriptId caller_ = kNoScript;
        scenario::RunList lines_;
    };

    AutomaticRun& current() { return runs_[current_]; }
    const AutomaticRun& current() const { return runs_[current_]; }
    ScriptId requireAutomatic(const char* what) const;
    const FacilityAutomatic* target() const;
    const FacilityAutomatic* targetOf(const AutomaticRun& run) const;
    void applyFault(const scenario::Fault& fault);
    void show(const scenario::Action& action, std::ostream& out);

    SessionSettings settings_;
    scenario::RunRecord record_;   // before host_: the host must go first, while it is still observed
    mutable LogFollower log_;  // likewise; reading the log changes nothing the run sees
    Host host_;
    std::unique_ptr<Facility> facility_;  // after host_: goes first
    std::vector<AutomaticRun> runs_{1};
    size_t current_ = 0;
    // Where in runs_ each composite's run and each script's run is: a
    // facility of thousands starts in linear time.
    std::unordered_map<std::string, size_t> runOfComposite_;
    std::unordered_map<ScriptId, size_t> runOfScript_;
    std::string logProblem_;
    std::function<bool()> stopRequested_;
    // The facility's composites with their members' names, read when a
    // role is first named.
    mutable std::optional<std::vector<CompositeInstance>> composites_;
    // While a load runs, its script is not yet among its automatic's, and
    // what it does then is the current automatic's.
    bool loading_ = false;
};

}  // namespace panelhost::session

#endif
