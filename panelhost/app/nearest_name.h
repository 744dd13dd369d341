// The known name nearest to a mistyped one, for "did you mean demo?".
#ifndef PANELHOST_APP_NEAREST_NAME_H
#define PANELHOST_APP_NEAREST_NAME_H

#include <optional>
#include <string>
#include <vector>

namespace panelhost::app {

// The name of `names` fewest edits away from `typed` (an edit: a character
// put in, taken out, changed, or two neighbours swapped; case is ignored),
// when it is near enough to be what was meant: 1 edit for a name of up to
// 4 characters, 2 up to 8, 3 beyond. The first such name on a tie; nullopt
// when none is near.
std::optional<std::string> nearestName(const std::string& typed, const std::vector<std::string>& names);

}  // namespace panelhost::app

#endif
