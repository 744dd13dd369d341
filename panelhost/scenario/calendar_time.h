// The calendar local time of a moment in a virtual-time run, as the plug-in
// sees it: the run's calendar start plus the run's milliseconds. Pure.
#ifndef PANELHOST_SCENARIO_CALENDAR_TIME_H
#define PANELHOST_SCENARIO_CALENDAR_TIME_H

#include <cstdint>
#include <string>

#include "panelhost/scenario/scenario.h"

namespace panelhost::scenario {

// "dd/MM/yyyy hh:mm:ss.zzz", the plug-in's own log format.
std::string calendarText(const CalendarStart& start, int64_t ms);
// "hh:mm:ss.zzz".
std::string clockText(const CalendarStart& start, int64_t ms);

}  // namespace panelhost::scenario

#endif
