/*
 * Fills the edit table row by row, keeping three rows at a time, and scans the names with it,
 * remembering the smallest distance so far.
 */
#include "panelhost/app/nearest_name.h"

#include <algorithm>

namespace panelhost::app {

std::size_t editDistance(const std::string& a, const std::string& b) {
    // Three rows of the table: the one before last for a swap.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                // A swap costs one edit on top of the prefixes two shorter: "ab" to "ba" gives
                // before[0] + 1 = 1 instead of 2.
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        // After both swaps before is row i - 1, last is row i, and row is the oldest storage,
        // overwritten next.
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::optional<std::string> nearestName(const std::string& word, const std::vector<std::string>& names) {
    if (word.empty() || std::find(names.begin(), names.end(), word) != names.end()) return std::nullopt;
    const std::size_t allowed = word.size() <= 4 ? 1 : 2;
    std::optional<std::string> nearest;
    // One past the limit: the strict comparison below then rejects greater distances and keeps the
    // first of equals.
    std::size_t best = allowed + 1;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(word, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace panelhost::app
