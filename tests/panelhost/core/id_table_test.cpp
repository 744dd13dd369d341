// The schedule's table of waiting tasks against a std::map, through a long
// run of additions and removals that keeps it growing, shrinking and full
// of runs of neighbouring entries (where a removal must shift the rest back).
#include "panelhost/core/id_table.h"

#include <gtest/gtest.h>

#include <map>

namespace panelhost {
namespace {

TEST(IdTable, AgreesWithAMapThroughManyAdditionsAndRemovals) {
    IdTable table;
    std::map<uint64_t, uint32_t> model;
    uint64_t nextId = 0;
    uint32_t seed = 7;
    const auto random = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int step = 0; step < 20000; ++step) {
        // More additions than removals in the first half, fewer in the second.
        const bool add = random(100) < (step < 10000 ? 60u : 40u) || model.empty();
        if (add) {
            const uint64_t id = ++nextId;
            const uint32_t value = random(1000000);
            table.add(id, value);
            model[id] = value;
        } else {
            auto victim = model.lower_bound(1 + random(static_cast<uint32_t>(nextId)));
            if (victim == model.end()) victim = model.begin();
            EXPECT_TRUE(table.remove(victim->first)) << "step " << step;
            EXPECT_FALSE(table.remove(victim->first)) << "step " << step << ": removed twice";
            model.erase(victim);
        }
        ASSERT_EQ(table.size(), model.size()) << "step " << step;
        if (step % 500 == 0) {
            for (uint64_t id = 1; id <= nextId; ++id) {
                const uint32_t* found = table.find(id);
                const auto expected = model.find(id);
                ASSERT_EQ(found != nullptr, expected != model.end()) << "step " << step << ", id " << id;
                if (found != nullptr) {
                    EXPECT_EQ(*found, expected->second) << "id " << id;
                }
            }
        }
    }
}

}  // namespace
}  // namespace panelhost
