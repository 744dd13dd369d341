#include "panelhost/core/control_pattern.h"

namespace panelhost {

bool controlMatches(std::string_view, std::string_view) { return false; }

}  // namespace panelhost
