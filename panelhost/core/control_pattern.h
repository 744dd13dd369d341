// The pattern of XI, matched against control names.
//
// A glob anchored at the start of the name, with an implied "*" at its end:
// "*" stands for any run of characters (none included), "?" for any one
// character, every other character for itself (case counts). So "alm_"
// matches every name that begins with "alm_" (what the alarm actions ask
// for), "*_Info*" every name holding "_Info", "" and "*" every name.
//
// Threads: pure function, safe anywhere. Runs in time proportional to the
// product of the lengths at worst (no backtracking blow-up).
#ifndef PANELHOST_CORE_CONTROL_PATTERN_H
#define PANELHOST_CORE_CONTROL_PATTERN_H

#include <string_view>

namespace panelhost {

bool controlMatches(std::string_view pattern, std::string_view name);

}  // namespace panelhost

#endif
