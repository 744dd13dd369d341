// The automatics' promises, checked while a host runs them: a HostObserver
// that follows what the facility sees of each automatic (its studio, its
// recorder, what the automatic writes to its error outputs and its
// recorder) and says when one of these stops holding:
//
//   hostContract          no host error: no command the host cannot parse,
//                         every reply handed back once, nothing sent outside
//                         a call.
//   P1 rehearsalNotRecorded
//                         from 3.5 s after the studio goes to 1 (rehearse),
//                         or after the recorder takes commands again if that
//                         is later, the recorder does not record, unless an
//                         operator at the deck started the recording now
//                         under way.
//   P2 onAirRecorded      while the studio is on air (2 or 3) and the
//                         recorder can record (link up, driver in control,
//                         answering, a disk with record time, input video),
//                         it records within 3.5 s of the last of these
//                         becoming true (or of its last stop); for a new
//                         clip (2 to 3) the window opens 2 s after the
//                         change; a recorder slower than 3 s to start gets
//                         its own start time plus 0.5 s.
//   P3 flagHonest         the error flag the automatic wrote is not 0 for
//                         more than 3.5 s while on air and not recording,
//                         nor while the recorder's link is down (with its
//                         driver in control), nor while its driver does not
//                         control its infodriver, this last counted from
//                         30 s after the driver went (the watchdog's period:
//                         its first ping after that is the first sign the
//                         automatic can have).
//   P4 failureShown       on air and not recording for more than 14 s (the
//                         retries' 10.5 s and the 3.5 s), the flag the
//                         automatic wrote shows a failure: 1 to 6 or 8 (7 is
//                         a warning of low record time, no failure).
//   P5 recordCommandRate  at most 20 record commands to its recorder in any
//                         10 s: one per 500 ms on average.
//   reportedLinesLogged   every reported line is in the log, in the order
//                         reported (a second copy is no fault: two events
//                         in one millisecond log the same line).
//
// The bounds are time only; nothing is exempt because of what the automatic
// did or believes. The flag and message are what the automatic itself
// wrote there (its IW commands to its error-flag and error-message slots),
// never what anyone else wrote to those slots. Windows of "on air and not
// recording" open no earlier than the automatic's instance was given and,
// for a change of the recorder the automatic could not see (its driver not
// in control), no earlier than when it could have: the driver back, or 30 s
// after it went. P1 and P2 are about a recorder that carries out the
// commands written to it: they apply only while RecorderState::takesCommands
// says so (never for a recorder whose state comes from elsewhere, as the
// event-sequence fuzzer's).
//
// Who calls what, on which thread: everything on the host's thread.
//   1. Make the checker and add it to the host (Host::addObserver) before
//      any script is loaded, so that loading is covered too.
//   2. watch() each automatic (where its recorder, studio and error outputs
//      are, and a RecorderState for what its slots cannot say); bind() it to
//      its script once that is loaded. A script bound to none counts for the
//      host contract only. The promises apply from the parent message that
//      gives the automatic its instance (named in WatchedAutomatic::name);
//      an automatic that later registers devices other than those (another
//      instance) is followed no further but for the host contract, the
//      record commands to the recorder and the log.
//   3. Optionally watchLog() the automatics' shared log file, for
//      reportedLinesLogged; without it that one is not checked.
//   4. Run the host. After every moment the host fired (each Host::runFor up
//      to the next due event) and after every action of your own, call
//      check(): every automatic's recorder is read then. A caller that moves
//      time on in bigger jumps must stop at nextDeadlineMs() too, so that a
//      breach's time is exact.
//      With many automatics, call checkChanged() instead, which reads only
//      the automatics something happened to: an event the host showed (a
//      slot of its studio or recorder, a command of its script), a
//      changed() call or RecorderState::onChange, a recorder that cannot
//      say when it changes while its slots cannot show it (link down,
//      driver out), a deadline due. It sees what check() sees
//      when the caller calls changed() after each action of its own on an
//      automatic's recorder (a fault), and the recorders publish every
//      change while linked and in control, as the simulated one does.
//   5. An operator at the deck who starts a recording: call
//      operatorRecorded() right after (before the next check).
//   6. Read breach() after each check: the first breach stands; later ones
//      are only counted. counts() and coverage() may be read at any time.
// The observer hooks only record; nothing here calls into a script or the
// host. The checker must outlive its place among the host's observers, and
// each RecorderState its automatic's checks.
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
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/scenario/scenario.h"

namespace panelhost::soak {

class LogTail;

enum class Invariant {
    hostContract,
    rehearsalNotRecorded,  // P1
    onAirRecorded,         // P2
    flagHonest,            // P3
    failureShown,          // P4
    recordCommandRate,     // P5
    reportedLinesLogged,
};

// "P2 the recorder records on air when it can", for messages.
const char* invariantText(Invariant invariant);

// The recorder as it really is, where the caller can know it (a simulated
// recorder's own state): what its slots cannot say while the driver is cut
// off from the deck or from its infodriver. recorder_state.h makes one for
// a facility's recorder. Read at every check().
class RecorderState {
public:
    virtual ~RecorderState() = default;
    // The deck records now.
    virtual bool recording() const = 0;
    // The driver's link to the deck is up (its connection text, in any case,
    // is "connected").
    virtual bool linkUp() const = 0;
    // The driver controls the recorder's infodriver; otherwise the device is
    // internal and nothing of the deck reaches the automatic.
    virtual bool inControl() const = 0;
    // A command written now would be carried out: the link is up, the driver
    // is in control and answers. False for a recorder that carries out no
    // command at all (its state comes from elsewhere): P1 and P2 do not
    // apply to it.
    virtual bool takesCommands() const = 0;
    // A record command carried out now would start a recording: a mounted
    // disk with record time left, input video, and no operator playing or
    // winding the deck (a person at the deck is not fought).
    virtual bool canRecord() const = 0;
    // From a record command carried out to the deck recording.
    virtual int64_t startDelayMs() const = 0;
    // Counts what operators have done at the deck's front panel. An action
    // there (a stop, say, that abandons a start under way) puts the deck in
    // a state of its own, from which P2's time is counted anew.
    virtual uint64_t operatorActions() const { return 0; }
    // Arranges for `changed` to be called, on the host's thread, whenever
    // anything above may have changed, published or not, and says whether
    // it could: checkChanged() then reads the recorder only when told so or
    // when its slots change. False: it is read at every checkChanged() while
    // its slots cannot show its changes (link down, driver out). `changed`
    // must not be called once the checker is gone.
    virtual bool onChange(std::function<void()> changed) const {
        (void)changed;
        return false;
    }
};

struct SlotPlace {
    int32_t device = 0;
    int32_t slot = 0;
};

// One automatic: its composite and where its members lie.
struct WatchedAutomatic {
    std::string name;             // the composite instance: messages, and the instance that starts the promises
    int32_t recorderDevice = 0;   // the recorder's slot map
    int32_t recorderOffset = 0;
    SlotPlace studio;
    SlotPlace errorFlag;
    SlotPlace errorMessage;
    // Optional, not owned; must live while the checker checks. Without it
    // the recorder is what its slots say: recording when its transport slot
    // reads "record", its link up unless its connection slot holds a text
    // other than "connected" (in any case), its driver in control, and
    // taking no commands (so P1 and P2 do not apply).
    const RecorderState* recorder = nullptr;
};

// The bounds, in facility milliseconds. The defaults are the promises'; a
// test may set others to provoke a breach.
struct InvariantBounds {
    // P1, P2, P3: the 3 s a recorder has to answer a command and one retry
    // period of 0.5 s.
    int64_t graceMs = 3500;
    // P2: what the automatic may take beyond a slow recorder's own start
    // time (one retry period).
    int64_t startSlackMs = 500;
    // P2, P3, P4: the gap of a new clip, from the change 2 to 3 to the
    // request for the new clip.
    int64_t newClipGapMs = 2000;
    // P3: a driver that lost its infodriver is seen at the watchdog's next
    // ping, at most its period later.
    int64_t driverDetectionMs = 30000;
    // P4: the retries' give-up (10.5 s) and the grace.
    int64_t failureShownMs = 14000;
    // P5: at most recordCommands record commands in any recordWindowMs, with
    // recordGraceMs for a host's timer, which may tick late and then catch
    // up: one more command is a breach only within the window less that.
    int64_t recordWindowMs = 10000;
    int recordCommands = 20;
    int64_t recordGraceMs = 100;
};

struct Breach {
    Invariant invariant = Invariant::hostContract;
    std::string automatic;   // the composite, or "host" for what no automatic did
    int64_t atMs = 0;        // facility time from the run's start
    std::string detail;      // what happened, one sentence
    std::string message;     // the whole line: automatic, promise, time, seed and detail
};

struct InvariantCounts {
    uint64_t checks = 0;           // check() calls
    uint64_t recordCommands = 0;   // record commands the automatics wrote to their recorders
    uint64_t stopCommands = 0;     // stop commands likewise
    uint64_t confirmed = 0;        // status 0 "Recording" written
    uint64_t reported = 0;         // failures (1 to 6, 8) written
    uint64_t breaches = 0;         // the first and any later
};

// How much of the time on air could be recorded and was, from the
// automatic's instance on.
struct Coverage {
    int64_t onAirMs = 0;
    // On air with the recorder recording, or taking commands and able to.
    int64_t recordableMs = 0;
    int64_t recordedMs = 0;  // on air with the recorder recording
    Coverage& operator+=(const Coverage& other);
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

    // Returns the automatic's index, for bind(), operatorRecorded() and
    // coverage().
    size_t watch(const WatchedAutomatic& automatic);
    void bind(size_t automatic, ScriptId script);
    // The log every automatic writes; lines written before this call are
    // not looked at.
    void watchLog(const std::string& path);
    // An operator at the deck has just started the recording now under way:
    // P1 does not hold the automatic to stopping it (until it ends).
    void operatorRecorded(size_t automatic);
    // The caller changed something of the automatic's recorder that its
    // slots may not show (a fault): read it at the next checkChanged().
    void changed(size_t automatic);

    // Checks what depends on time, on the recorders and on the log, at the
    // clock's time now: every automatic.
    void check();
    // The same for the automatics something happened to (see above) and
    // those with a deadline now; constant time in the automatics watched.
    void checkChanged();
    // The earliest time at which a promise breaks unless something changes
    // first; nullopt when none is running.
    std::optional<int64_t> nextDeadlineMs() const;

    const std::optional<Breach>& breach() const { return breach_; }
    const InvariantCounts& counts() const { return counts_; }
    size_t watched() const { return automatics_.size(); }
    const std::string& name(size_t automatic) const;
    Coverage coverage(size_t automatic) const;
    Coverage totalCoverage() const;

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override;
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override;
    void onScriptEvent(ScriptId id, const std::string& what) override;
    void onHostError(ScriptId id, const std::string& message) override;

private:
    struct Tracked;
    struct SlotIndex;
    struct Windows;  // the windows of the promises open for one automatic
    struct LoggedLine {
        std::string text;
        int64_t atMs;
    };

    Tracked* byScript(ScriptId id);
    void touch(Tracked& automatic);
    void refresh(Tracked& automatic, int64_t now);
    void placeDeadline(Tracked& automatic, int64_t deadlineMs);
    void onStudio(Tracked& automatic, const std::string& value, int64_t now);
    void onWrite(Tracked& automatic, int32_t device, int32_t slot, std::string_view value, int64_t now);
    void onRecordCommand(Tracked& automatic, int64_t now);
    void onReport(Tracked& automatic, int64_t now);
    void sample(Tracked& automatic, int64_t now);
    void windowsOf(const Tracked& automatic, Windows& windows) const;
    void checkPromises(Tracked& automatic, int64_t now);
    void checkLog(int64_t now);
    void breaks(Invariant invariant, const std::string& automatic, const std::string& detail);
    std::string when(int64_t ms) const;

    const Clock& clock_;
    uint64_t seed_;
    scenario::CalendarStart calendar_;
    InvariantBounds bounds_;
    std::vector<std::unique_ptr<Tracked>> automatics_;
    std::map<ScriptId, Tracked*> scripts_;
    // For checkChanged(): the automatics touched since the last check, those
    // whose recorders' changes their slots cannot show, and every automatic
    // in a heap by its next deadline (none: the largest time), all sized
    // by watch() so that checking allocates nothing.
    std::vector<Tracked*> touched_;
    std::vector<Tracked*> unreported_;
    std::vector<Tracked*> deadlines_;
    // The automatics with reported lines not yet looked for in the log.
    std::vector<Tracked*> waitingForLog_;
    std::unique_ptr<SlotIndex> slots_;  // which automatics each watched slot concerns
    std::unique_ptr<LogTail> log_;
    int64_t lastCheckMs_ = 0;
    std::optional<Breach> breach_;
    InvariantCounts counts_;
};

}  // namespace panelhost::soak

#endif
