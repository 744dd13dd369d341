// The time axis of the timeline picture: where its ticks fall and how a
// moment is told, in the facility's local time (the run's calendar in
// virtual time, the machine's local clock in real time) and, in virtual
// time, as the run's own time from its start (the scenario's m:ss).
//
// Pure functions of their arguments (real time reads the machine's time
// zone), no state.
#ifndef PANELHOST_SCENARIO_TIMELINE_PICTURE_AXIS_H
#define PANELHOST_SCENARIO_TIMELINE_PICTURE_AXIS_H

#include <cstdint>
#include <string>
#include <vector>

#include "panelhost/scenario/timeline_picture_events.h"

namespace panelhost::scenario {

struct AxisTicks {
    int64_t stepMs = 1000;
    std::vector<int64_t> at;  // in the host clock's ms, from..to inclusive
};

// A round step (1, 2, 5, 10, 15 or 30 of a unit, up to days) that puts at
// most `most` ticks between fromMs and toMs, and the ticks on it: in
// virtual time on whole steps of the run's time, in real time on whole
// steps of the wall clock.
AxisTicks axisTicks(const TimelineClock& clock, int64_t fromMs, int64_t toMs, int most = 10);

// The local time of `ms`: "hh:mm:ss", with ".zzz" when `millis`, after
// "dd/MM " when `date`.
std::string localTimeText(const TimelineClock& clock, int64_t ms, bool date, bool millis);
// The run's own time: "m:ss" ("h:mm:ss" from an hour on, "d:hh:mm:ss" from a
// day), with ".zzz" when `millis`.
std::string runTimeText(int64_t ms, bool millis);
// A moment for a hover text: "hh:mm:ss.zzz", in virtual time with the run's
// time after it ("09:00:10.000 (0:10)").
std::string momentText(const TimelineClock& clock, int64_t ms);

}  // namespace panelhost::scenario

#endif
