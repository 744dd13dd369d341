// Durations as scenarios write them: "500ms", "2s", "1.5s", "1m30s", "2h".
// Pure functions, no state.
#ifndef PANELHOST_SCENARIO_DURATION_TEXT_H
#define PANELHOST_SCENARIO_DURATION_TEXT_H

#include <cstdint>
#include <optional>
#include <string>

namespace panelhost::scenario {

// The longest duration a scenario may name: about 100 days, so that sums of
// them stay far inside 64 bits.
constexpr int64_t longestDurationMs = 100LL * 24 * 3600 * 1000;

// Milliseconds of a text made of one or more pieces NUMBER UNIT, with the
// units ms, s, m (or min) and h; a number may have a fraction when the piece
// comes to a whole number of milliseconds ("1.5s", not "0.0001s"). nullopt
// for anything else, a negative or an over-long duration included.
std::optional<int64_t> parseDuration(const std::string& text);

// A duration for people: "0ms", "750ms", "2s", "2.5s", "1m30s", "1h0m5.25s".
std::string formatDuration(int64_t ms);

}  // namespace panelhost::scenario

#endif
