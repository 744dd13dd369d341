// How well each automatic's recorder covers a transmission: since when its
// studio is on air (status 2 or 3), since when the recorder records, the
// clips recorded while on air, and each gap (on air, not recording) with
// its cause: the start of recording, the restart of a new clip, a failure
// the automatic reported, the lost link to the deck. The run's web panel
// shows it on each card; the run prints it at its end.
//
// TransmissionCoverage follows one automatic from samples; CoverageWatch
// samples every automatic of a session after each turn of the run.
//
// Memory: the latest transmission only, its last kKept gaps and clips.
//
// Threads and ownership: the host's thread. The watch reads the session
// (which must outlive it) only when asked to.
#ifndef PANELHOST_SCENARIO_TRANSMISSION_COVERAGE_H
#define PANELHOST_SCENARIO_TRANSMISSION_COVERAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace panelhost::session {
class RunSession;
}  // namespace panelhost::session

namespace panelhost::scenario {

using session::RunSession;

struct CoverageSample {
    bool onAir = false;      // studio status 2 or 3
    bool newClip = false;    // status 3: the automatic restarts its recording in a new clip
    bool recording = false;  // the recorder records
    std::string clip;        // the clip it records, or last recorded
    bool linkUp = true;      // false while the link to a deck is down
    std::string flag;        // the status code the automatic reports ("" for none yet)
};

class TransmissionCoverage {
public:
    static constexpr size_t kKept = 20;

    struct Gap {
        std::string from;
        std::string to;  // "" while it lasts
        std::string cause;
    };
    struct Report {
        bool onAir = false;
        std::string onAirSince;  // "" when never on air in this run
        std::string onAirUntil;  // "" while on air
        bool recording = false;
        std::string recordingSince;  // "" when not recording
        std::vector<std::string> clips;
        std::vector<Gap> gaps;
        size_t gapsDropped = 0;  // older gaps of this transmission not kept
    };

    // A status code the automatic left from before a transmission is no
    // cause of its first gap, unless it stands this long into the gap.
    static constexpr int64_t kStaleFlagMs = 3000;

    // The state at `ms` on the run's clock, `time` its clock text (such as
    // "10:02:03.250"). Returns whether the report changed.
    bool observe(int64_t ms, const std::string& time, const CoverageSample& sample);
    const Report& report() const { return report_; }

    // One line for a report, as the run's summary prints it.
    static std::string line(const Report& report);

private:
    static std::string causeOf(const CoverageSample& sample, bool started);
    void openGap(int64_t ms, const std::string& time, const CoverageSample& sample);

    Report report_;
    bool recordedYet_ = false;  // in this transmission
    bool genericCause_ = false;  // the open gap's cause may still be named better
    int64_t gapOpenedMs_ = 0;
    std::string flagAtOpen_;
};

class CoverageWatch {
public:
    // `clockText`: the time now as text.
    CoverageWatch(RunSession& session, std::function<std::string()> clockText);

    // Samples every automatic; the composites whose report changed, also
    // kept until the next turn for whoever reads the reports after it.
    const std::vector<std::string>& afterTurn();
    const std::vector<std::string>& changedLastTurn() const { return changed_; }
    // nullptr for a composite not seen yet.
    const TransmissionCoverage::Report* report(const std::string& composite) const;
    // "Coverage of the transmissions:" and a line for each automatic.
    std::vector<std::string> summary() const;

private:
    CoverageSample sampleOf(const std::string& composite) const;

    RunSession& session_;
    std::function<std::string()> clockText_;
    std::vector<std::string> changed_;
    std::map<std::string, std::pair<int32_t, int32_t>> flagSlots_;  // composite -> its error flag's slot
    std::map<std::string, TransmissionCoverage> coverage_;
    std::vector<std::string> order_;
};

}  // namespace panelhost::scenario

#endif
