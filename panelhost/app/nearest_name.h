// The known name nearest to a mistyped one, for "did you mean ...?": the
// fewest single-character edits (an insertion, a deletion, a change, or two
// neighbours swapped, as in "stduio"), and only when they are few for the
// word's length, so that a word unlike any name gets no suggestion.
#ifndef PANELHOST_APP_NEAREST_NAME_H
#define PANELHOST_APP_NEAREST_NAME_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace panelhost::app {

// Edits from `a` to `b` (optimal string alignment distance), by bytes.
std::size_t editDistance(const std::string& a, const std::string& b);

// The name of `names` nearest to `word`; nullopt when none is near enough
// (one edit for a word of up to 4 characters, two for a longer one) or
// `word` is one of them. The first of equally near names.
std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names);

}  // namespace panelhost::app

#endif
