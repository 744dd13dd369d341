#include "panelhost/core/control_pattern.h"

namespace panelhost {

bool controlMatches(std::string_view pattern, std::string_view name) {
    // Greedy matching that returns to the last "*" on a mismatch: each
    // "*" only ever moves forward, so there is no exponential backtracking.
    size_t p = 0;
    size_t n = 0;
    size_t star = std::string_view::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p == pattern.size()) return true;  // the implied "*" at the end takes the rest
        if (pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (pattern[p] == '?' || pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace panelhost
