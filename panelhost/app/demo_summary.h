// What each automatic of a demo run came to, for the table at its end:
// clips recorded (each time its recorder's transport went into "record",
// i.e. a recording the recorder confirmed), time on air (facility time with
// its studio at 2 or 3) and how many times each status code was written to
// its error flag.
//
// It counts from slots alone (HostObserver::onSlotChanged, which comes for
// every write, changed or not), so it needs only where each automatic's
// slots lie. A slot two automatics share counts for both.
//
// DemoSummaryObserver is the demo's observer of its run (session_executor.h):
// it counts the run's slots with a DemoSummary, and says when the facility
// gave no automatic an instance.
//
// Threads and ownership: a HostObserver on the host's thread; the time
// function is the caller's and must outlive it.
#ifndef PANELHOST_APP_DEMO_SUMMARY_H
#define PANELHOST_APP_DEMO_SUMMARY_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/core/host.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/session/run_observer.h"

namespace panelhost::app {

class DemoSummary final : public HostObserver {
public:
    using Place = std::pair<int32_t, int32_t>;  // device, slot
    // Where one automatic's slots lie; nullopt for what the facility does not have.
    struct Watched {
        std::string composite;
        std::optional<Place> transport;  // its recorder's transport slot
        std::optional<Place> studio;     // its studio status slot
        std::optional<Place> errorFlag;
    };
    struct Row {
        std::string composite;
        int clips = 0;
        int64_t onAirMs = 0;
        // Status code -> times written, in the order of the codes' numbers.
        std::vector<std::pair<std::string, int>> reports;
    };
    using Now = std::function<int64_t()>;  // facility time in ms

    DemoSummary(std::vector<Watched> automatics, Now now);

    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override;

    // The counts so far; time on air runs up to now for a studio still on air.
    std::vector<Row> rows() const;
    // The table, with a line of headings, one row per automatic.
    void print(std::ostream& out) const;

private:
    struct Counts {
        Watched where;
        int clips = 0;
        bool recording = false;
        int64_t onAirMs = 0;
        std::optional<int64_t> onAirSince;
        std::map<std::string, int> reports;
    };
    std::vector<Counts> counts_;
    // The counts watching each place, so that a change visits only those.
    std::map<Place, std::vector<std::size_t>> watching_;  // indices into counts_
    Now now_;
};

// Counts the demo's run, from its start to its end.
class DemoSummaryObserver final : public session::RunObserver {
public:
    // `composites`: the facility's, in the order of their rows; `out` gets
    // the note of a facility whose automatic got no instance.
    DemoSummaryObserver(std::vector<CompositeInstance> composites, std::ostream& out);
    ~DemoSummaryObserver() override;

    void runStarted(session::RunSession& session, const session::RunInHand& run) override;
    void loaded(session::RunSession& session, const std::string& note) override;
    void runEnded(session::RunSession& session, const session::ScenarioResult& result) override;

    // The table (DemoSummary::print) of the run seen; nothing before one.
    void print(std::ostream& out) const;
    // The facility time the run reached.
    int64_t endMs() const { return endMs_; }

private:
    std::vector<CompositeInstance> composites_;
    std::ostream& out_;
    std::unique_ptr<DemoSummary> summary_;
    session::RunSession* session_ = nullptr;  // while a run goes on
    int64_t endMs_ = 0;
};

// "0 x4, 7 x1"; "none" when nothing was written.
std::string reportsText(const std::vector<std::pair<std::string, int>>& reports);

}  // namespace panelhost::app

#endif
