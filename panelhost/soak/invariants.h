// The automatics' invariants, checked while a host runs them: a HostObserver
// that follows what each automatic is told and does, and says when one of
// these stops holding:
//
//   hostContract       no host error: no command the host cannot parse, every
//                      reply handed back once, nothing sent outside a call.
//   requestEnds        every record request ends confirmed (status 0
//                      "Recording") or reported (2, 3, 4, 5 or 8).
//   rehearsalRecording the recorder does not record through a rehearsal
//                      (studio 1) unless an operator started it.
//   staleRecording     the error flag does not say 0 "Recording" while the
//                      studio is on air and the recorder does not record.
//   reportedLinesLogged every reported line is in the log exactly once, in
//                      the order reported.
//
// Each is defined so that the automatic as built never breaks it, with its
// bounds taken from the automatic's own timers (automatic/timers.h); what
// makes one inapplicable is said where it is checked, in invariants.cpp.
//
// Who calls what, on which thread: everything on the host's thread.
//   1. Make the checker and add it to the host (Host::addObserver) before
//      any script is loaded, so that loading is covered too.
//   2. watch() each automatic (where its recorder, studio and error outputs
//      are); bind() it to its script once that is loaded. A script bound to
//      none counts for the host contract only.
//   3. Optionally watchLog() the automatics' shared log file, for
//      reportedLinesLogged; without it that invariant is not checked.
//   4. Run the host. After every moment the host fired (each Host::runFor up
//      to the next due event) and after every action of your own, call
//      check(). A caller that moves time on in bigger jumps should stop at
//      nextDeadlineMs() too, so that a breach's time is exact.
//   5. Read breach() after each check: the first breach stands; later ones
//      are only counted.
// The observer hooks only record; nothing here calls into a script or the
// host. The checker must outlive its place among the host's observers.
//
// Building it without the rest of the panel host (a fuzz target): it needs
// invariants.cpp and log_tail.cpp with panelhost/core/host_command.cpp,
// panelhost/scenario/calendar_time.cpp and duration_text.cpp, and the
// headers of panelhost/core.
#ifndef PANELHOST_SOAK_INVARIANTS_H
#define PANELHOST_SOAK_INVARIANTS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/scenario/scenario.h"

namespace panelhost::soak {

class LogTail;

enum class Invariant { hostContract, requestEnds, rehearsalRecording, staleRecording, reportedLinesLogged };

// "every record request ends confirmed or reported", for messages.
const char* invariantText(Invariant invariant);

// The recorder as it really is, where the caller can know it (a simulated
// recorder's own state): what its slots cannot say while the driver is cut
// off from the deck or from its infodriver. recorder_state.h makes one for
// a facility's recorder.
class RecorderState {
public:
    virtual ~RecorderState() = default;
    // The deck records now.
    virtual bool recording() const = 0;
    // A command written now would reach the deck: the link is up, the driver
    // answers and controls its infodriver.
    virtual bool takesCommands() const = 0;
    // The deck's changes reach the automatic: the link is up and the driver
    // controls its infodriver.
    virtual bool reportsChanges() const = 0;
};

struct SlotPlace {
    int32_t device = 0;
    int32_t slot = 0;
};

// One automatic: its composite and where its members lie.
struct WatchedAutomatic {
    std::string name;             // the composite instance, for messages
    int32_t recorderDevice = 0;   // the recorder's slot map
    int32_t recorderOffset = 0;
    SlotPlace studio;
    SlotPlace errorFlag;
    SlotPlace errorMessage;
    // Optional, not owned; must live while the checker checks. Without it
    // the recorder is taken to record when its transport slot reads
    // "record", and to take commands and report changes when its
    // connection slot reads "connected".
    const RecorderState* recorder = nullptr;
};

// The bounds, in facility milliseconds. The defaults are the automatic's
// own (see invariants.cpp); a test may set others to provoke a breach.
struct InvariantBounds {
    // From a request, or from the last "preview" or "stopped" it was
    // answered with (either may start the retries), to its end.
    int64_t requestEndMs;
    // How long the recorder may go on recording in a rehearsal once the
    // automatic could have stopped it.
    int64_t rehearsalRecordingMs;
    // How long the error flag may say "Recording" on air while nothing
    // records and no request is under way.
    int64_t staleRecordingMs;
    InvariantBounds();
};

struct Breach {
    Invariant invariant = Invariant::hostContract;
    std::string automatic;   // the composite, or "host" for what no automatic did
    int64_t atMs = 0;        // facility time from the run's start
    std::string detail;      // what happened, one sentence
    std::string message;     // the whole line: automatic, invariant, time, seed and detail
};

struct InvariantCounts {
    uint64_t checks = 0;               // check() calls
    uint64_t requests = 0;             // record requests begun
    uint64_t confirmed = 0;            // status 0 "Recording" written
    uint64_t reported = 0;             // statuses 2, 3, 4, 5 and 8 written
    uint64_t breaches = 0;             // the first and any later
};

class InvariantChecker final : public HostObserver {
public:
    // `clock` is the host's; `seed` and `calendar` (the local time at 0 ms)
    // are named in a breach's message.
    InvariantChecker(const Clock& clock, uint64_t seed, scenario::CalendarStart calendar = {},
                     InvariantBounds bounds = {});
    ~InvariantChecker() override;
    InvariantChecker(const InvariantChecker&) = delete;
    InvariantChecker& operator=(const InvariantChecker&) = delete;

    // Returns the automatic's index, for bind() and operatorRecorded().
    size_t watch(const WatchedAutomatic& automatic);
    void bind(size_t automatic, ScriptId script);
    // The log every automatic writes; lines written before this call are
    // not looked at.
    void watchLog(const std::string& path);
    // An operator at the deck has just started the recording now under way
    // (it is exempt from rehearsalRecording until it ends).
    void operatorRecorded(size_t automatic);

    // Checks what depends on time and on the log, at the clock's time now.
    void check();
    // The earliest time at which a time-bound invariant breaks unless
    // something changes first; nullopt when none is running.
    std::optional<int64_t> nextDeadlineMs() const;

    const std::optional<Breach>& breach() const { return breach_; }
    const InvariantCounts& counts() const { return counts_; }

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override;
    void onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) override;
    void onTimerTick(ScriptId id, int32_t timerId) override;
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override;
    void onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                        const std::string& property, const std::string& value) override;
    void onScriptEvent(ScriptId id, const std::string& what) override;
    void onHostError(ScriptId id, const std::string& message) override;

private:
    struct Tracked;
    struct SlotIndex;
    struct LoggedLine {
        std::string text;
        int64_t atMs;
    };

    Tracked* byScript(ScriptId id);
    void beginRequest(Tracked& automatic);
    void onReport(Tracked& automatic);
    void checkRequest(Tracked& automatic, int64_t now);
    void checkRehearsal(Tracked& automatic, int64_t now);
    void checkStaleFlag(Tracked& automatic, int64_t now);
    void checkLog(int64_t now);
    bool recording(const Tracked& automatic) const;
    bool takesCommands(const Tracked& automatic) const;
    bool reportsChanges(const Tracked& automatic) const;
    void breaks(Invariant invariant, const std::string& automatic, const std::string& detail);
    std::string when(int64_t ms) const;

    const Clock& clock_;
    uint64_t seed_;
    scenario::CalendarStart calendar_;
    InvariantBounds bounds_;
    std::vector<std::unique_ptr<Tracked>> automatics_;
    std::map<ScriptId, Tracked*> scripts_;
    std::unique_ptr<SlotIndex> slots_;  // which automatics each watched slot concerns
    std::unique_ptr<LogTail> log_;
    // Reported lines found in the log lately: a second copy of one can only
    // carry the same time stamp, so each is kept until the clock has passed it.
    std::deque<LoggedLine> recentlyLogged_;
    int64_t lastCheckMs_ = 0;
    std::optional<Breach> breach_;
    InvariantCounts counts_;
};

}  // namespace panelhost::soak

#endif
