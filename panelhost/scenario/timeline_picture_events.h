// What the timeline picture draws, collected from a run as it goes: for
// each composite instance of the facility (one automatic each), its studio's
// status, its recorder's transport state and the status codes with their
// messages, each as the values a slot took over time, and every record and
// stop command sent to its recorder, a record command repeated within one
// request counted as a retry.
//
// Where each comes from: the studio, transport, error-flag and
// error-message slots of the composite (the facility's recorder and studio
// places, the host's instance lookup for the error outputs), watched as
// they are set; the commands as the scripts send them. So the picture shows
// what the facility saw, whichever script wrote it.
//
// A record request, from the outside: it opens with a record command and
// ends when the recorder goes into "record", a stop command is sent, the
// studio changes its value or the retries are given up (status 2 or 4).
// Every further record command while it is open is a retry.
//
// Memory: with a window, nothing older than the window is kept but the value
// each lane had when the window began; without one, a lane keeps only its
// changes (a slot set to the value it had is no change, and a status report
// equal to the one before is merged into it).
//
// Threads and ownership: a HostObserver on the host's thread. The session is
// not owned and must outlive the collector, whose destructor stops observing
// its host.
#ifndef PANELHOST_SCENARIO_TIMELINE_PICTURE_EVENTS_H
#define PANELHOST_SCENARIO_TIMELINE_PICTURE_EVENTS_H

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/core/host.h"
#include "panelhost/scenario/scenario.h"

namespace panelhost::session {
class RunSession;
}  // namespace panelhost::session

namespace panelhost::scenario {

// The clock a section's times are told in.
struct TimelineClock {
    // Virtual time: `calendar` is the local time at 0 ms, and the run's own
    // time (m:ss from 0) is shown beside it.
    bool virtualTime = true;
    CalendarStart calendar;
    // Real time: the wall clock (ms since 1970, UTC) when the host's clock
    // read 0, for local-time labels.
    int64_t wallMsAtZero = 0;
};

// A lane's value from `ms` on, until the next change.
struct TimelineChange {
    int64_t ms = 0;
    std::string value;
};

struct TimelineStatus {
    int64_t ms = 0;
    std::string code;     // as written to the error flag
    std::string message;  // the error message written with it, line end dropped
};

struct TimelineCommand {
    enum class Kind { record, stop };
    int64_t ms = 0;
    Kind kind = Kind::record;
    std::string clip;  // record: the clip name
    int retry = 0;     // record: 0 for a request's first command, then 1, 2, ...
};

struct TimelineBand {
    std::string composite;
    std::vector<TimelineChange> studio;
    std::vector<TimelineChange> transport;
    std::vector<TimelineStatus> status;
    std::vector<TimelineCommand> commands;
};

// One run, ready to draw: its bands between fromMs and toMs. A lane's first
// change may lie before fromMs: it is the value in force there.
struct TimelineSection {
    std::string title;
    TimelineClock clock;
    int64_t fromMs = 0;
    int64_t toMs = 0;
    std::vector<TimelineBand> bands;
};

// Texts longer than this (clip names, messages, any slot value) are kept cut
// to it, so that a hostile value cannot make the picture grow without end.
constexpr std::size_t kLongestPictureText = 200;

class TimelineCollector final : public HostObserver {
public:
    // Starts observing the session's host at once. windowMs 0: the whole run.
    TimelineCollector(session::RunSession& session, int64_t windowMs);
    ~TimelineCollector() override;
    TimelineCollector(const TimelineCollector&) = delete;
    TimelineCollector& operator=(const TimelineCollector&) = delete;

    void onCommand(ScriptId id, const std::string& text, int32_t mode) override;
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override;

    // The run up to the host's clock now: the bands of the session's
    // automatics (of every composite when none is known yet), within the
    // window when there is one.
    TimelineSection section(const std::string& title) const;

    // Entries kept over all lanes, for the tests of the window.
    std::size_t keptEntries() const;

private:
    enum class Role { studio, transport, errorFlag, errorMessage };
    struct Lanes {
        std::string composite;
        std::deque<TimelineChange> studio;
        std::deque<TimelineChange> transport;
        std::deque<TimelineStatus> status;
        std::deque<TimelineCommand> commands;
        // The status written last still waits for its message.
        bool messagePending = false;
        // Record commands sent in the open request; 0 when none is open.
        int requestCommands = 0;
        // Where its recorder lies (device 0: it has none).
        int32_t recorderDevice = 0;
        int32_t recordSlot = 0;
        int32_t transportSlot = 0;
    };

    int64_t now() const;
    void placeBands();
    void seedFromSlots();
    void change(std::deque<TimelineChange>& lane, const std::string& value, bool& changed);
    void status(Lanes& lanes, const std::string& code);
    void message(Lanes& lanes, const std::string& text);
    void command(Lanes& lanes, TimelineCommand::Kind kind, const std::string& clip);
    void prune(Lanes& lanes);
    TimelineBand bandOf(const Lanes& lanes, int64_t fromMs) const;

    session::RunSession& session_;
    int64_t windowMs_;
    int64_t startMs_;
    TimelineClock clock_;
    std::vector<Lanes> bands_;  // in the facility's order of composites
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<std::size_t, Role>>> places_;
};

}  // namespace panelhost::scenario

#endif
