// The suggestion for a mistyped name: swapped neighbours, a letter left out,
// one too many or one wrong count as one edit; a word unlike every name, or
// one of the names, gets none.
#include "panelhost/app/nearest_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelhost::app {
namespace {

TEST(NearestName, SuggestsTheNameAFewEditsAway) {
    const std::vector<std::string> names = {"studio", "instance", "stay", "sleep", "quit", "use", "log", "load"};
    const struct {
        const char* typed;
        const char* suggested;  // "" for none
        const char* why;
    } cases[] = {
        {"stduio", "studio", "two neighbours swapped"},
        {"instnace", "instance", "a swap in a long word"},
        {"studo", "studio", "a letter left out"},
        {"studioo", "studio", "a letter too many"},
        {"qiut", "quit", "a swap in a short word"},
        {"lgo", "log", "the first of equally near names"},
        {"sty", "stay", "one edit in a short word"},
        {"xyz", "", "nothing near"},
        {"stdo", "", "two edits are too many for a short word"},
        {"frobnicate", "", "a long word far from every name"},
        {"studio", "", "a name itself needs no suggestion"},
        {"", "", "nothing typed"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> found = nearestName(c.typed, names);
        EXPECT_EQ(found.value_or(""), c.suggested) << c.typed << ": " << c.why;
    }
}

TEST(NearestName, CountsEditsBothWays) {
    EXPECT_EQ(editDistance("", "abc"), 3u);
    EXPECT_EQ(editDistance("abc", ""), 3u);
    EXPECT_EQ(editDistance("ab", "ba"), 1u);
    EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(editDistance("sitting", "kitten"), 3u);
}

}  // namespace
}  // namespace panelhost::app
