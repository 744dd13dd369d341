// The suggestion for a mistyped name: near slips are found, far or
// unrelated words are not.
#include "panelhost/app/nearest_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace panelhost::app {
namespace {

TEST(NearestName, SuggestsANameASlipAwayAndNothingFarther) {
    const std::vector<std::string> modes = {"demo", "scenario", "run", "soak", "explore", "help"};
    const std::vector<std::string> options = {"--plugin", "--facility", "--timeline", "--verbose", "-v"};
    const struct {
        std::string typed;
        std::vector<std::string> names;
        std::optional<std::string> expected;
        const char* why;
    } cases[] = {
        {"dmeo", modes, "demo", "two letters swapped are one slip"},
        {"DEMO", modes, "demo", "case is no slip"},
        {"scenarios", modes, "scenario", "a letter too many"},
        {"rn", modes, "run", "a letter left out of a short name"},
        {"exploer", modes, "explore", "a swap at the end"},
        {"--timline", options, "--timeline", "an option"},
        {"--facilty", options, "--facility", "another option"},
        {"play", modes, std::nullopt, "a word that is no mode's slip"},
        {"rnu", {"runs", "run"}, "run", "the nearest, not the first near one"},
        {"sk", modes, std::nullopt, "two edits are too many for a short word"},
        {"", modes, std::nullopt, "nothing typed"},
        {std::string(5000, 'x'), modes, std::nullopt, "a huge word is looked at no further"},
        {"demo", {}, std::nullopt, "no names"},
    };
    for (const auto& row : cases) EXPECT_EQ(nearestName(row.typed, row.names), row.expected) << row.why;
}

}  // namespace
}  // namespace panelhost::app
