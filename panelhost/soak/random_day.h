// One automatic's random day in a facility: its studio's changes and the
// faults of its recorder, as scenario actions (scenario.h) with the facility
// time at which each happens, for the soak to carry out through
// RunSession::perform and to write into a replay scenario.
//
// The studio goes through a day's programme: off for minutes to hours,
// rehearsals of minutes to an hour, transmissions of a minute to an hour
// (sometimes with a new clip, 2 to 3, or back from 3 to 2), and now and then
// a quick flick of a second or less to another status and back, or the same
// status published again. The recorder gets every fault of the fault table
// that a soak makes (fault_table.h: each row's weights, how it is made and
// undone), at random times and also aimed at the moments that matter: just
// after the studio goes on air (while the request and its retries run) and
// while it records. Every fault that would otherwise stand for the rest of
// the day is undone later (reconnect, disk mounted again, video back,
// control regained, ...), and the record time is topped up now and then, so
// that the day goes on. Faults of one family do not overlap.
//
// The day is a function of the seed and the automatic's index alone
// (RandomStream): the same seed gives every automatic the same day whatever
// else runs, on every platform.
//
// Threads: one at a time; a plain value.
#ifndef PANELHOST_SOAK_RANDOM_DAY_H
#define PANELHOST_SOAK_RANDOM_DAY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "panelhost/facility/fault_table.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/soak/random_stream.h"

namespace panelhost::soak {

struct DayStep {
    enum class Kind {
        studio,  // a studio change
        fault,   // a fault or an operator's action
        undo,    // a fault undone, or the record time topped up
    };
    int64_t atMs = 0;
    Kind kind = Kind::studio;
    scenario::Action action;
    // The fault this step injects or undoes, numbered from 1 through the
    // day (a fault may take more than one step to undo); 0 for a studio
    // change or a top-up, which undoes no fault.
    uint64_t fault = 0;
};

class RandomDay {
public:
    RandomDay(uint64_t seed, uint64_t automatic);

    // The next step, never earlier than the one before (steps at the same
    // time come in the order they were planned). The day never ends.
    DayStep next();

private:
    struct Planned {
        int64_t atMs;
        uint64_t order;
        enum class What { emit, studioChange, faultArrival, topUp } what;
        DayStep step;
    };
    struct Later {
        bool operator()(const Planned& a, const Planned& b) const {
            return a.atMs != b.atMs ? a.atMs > b.atMs : a.order > b.order;
        }
    };

    void plan(int64_t atMs, Planned::What what, DayStep step = {});
    void emit(int64_t atMs, DayStep::Kind kind, scenario::Action action, uint64_t fault = 0);
    void studioChange(int64_t now);
    void goesOnAir(int64_t now);
    void faultArrival(int64_t now);
    void topUp(int64_t now);
    // A fault at `atMs`, undone by its own undo steps its hold later; false
    // when its family is busy then.
    bool fault(int64_t atMs, const SoakFault& fault);
    // One fault chosen at random, at `atMs`; `aimed`: one that matters most
    // while a request or its retries run.
    void randomFault(int64_t atMs, bool aimed);
    int64_t dwellMs(int status);

    RandomStream random_;
    std::priority_queue<Planned, std::vector<Planned>, Later> planned_;
    uint64_t order_ = 0;
    uint64_t faults_ = 0;  // faults planned so far
    int studio_ = 0;  // the status the programme stands at (flicks come back to it)
    std::map<std::string, int64_t> busyUntil_;  // by family
    std::vector<int> aimedWeights_;             // the table's, row by row
    std::vector<int> anyTimeWeights_;
};

}  // namespace panelhost::soak

#endif
