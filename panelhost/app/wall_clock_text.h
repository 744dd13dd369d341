// The machine's local time of day as the run console stamps its lines
// ("09:14:03.120"): the run is in real time, so its timeline is too.
#ifndef PANELHOST_APP_WALL_CLOCK_TEXT_H
#define PANELHOST_APP_WALL_CLOCK_TEXT_H

#include <string>

namespace panelhost::app {

std::string wallClockText();

}  // namespace panelhost::app

#endif
