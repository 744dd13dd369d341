// A device's slot values: every slot set found again with its value through
// the table's growth, in runs and scattered, and slots never set not found.
#include "panelhost/core/slot_values.h"

#include <gtest/gtest.h>

#include <string>

namespace panelhost {
namespace {

TEST(SlotValues, KeepsEverySlotsValueThroughGrowth) {
    SlotValues values;
    EXPECT_EQ(values.find(1), nullptr) << "an empty table";
    // A run like a recorder's map, then slots far apart that share places
    // in a small table (multiples of its size).
    for (int32_t slot = 101; slot <= 117; ++slot) values.at(slot) = "run " + std::to_string(slot);
    for (int32_t slot = 1024; slot <= 65535; slot += 1024) values.at(slot) = "far " + std::to_string(slot);
    values.at(65535) = "last";
    for (int32_t slot = 101; slot <= 117; ++slot) {
        ASSERT_NE(values.find(slot), nullptr) << slot;
        EXPECT_EQ(*values.find(slot), "run " + std::to_string(slot));
    }
    for (int32_t slot = 1024; slot <= 64512; slot += 1024) {
        ASSERT_NE(values.find(slot), nullptr) << slot;
        EXPECT_EQ(*values.find(slot), "far " + std::to_string(slot));
    }
    EXPECT_EQ(*values.find(65535), "last");
    for (const int32_t never : {1, 100, 118, 1023, 1025, 65534}) EXPECT_EQ(values.find(never), nullptr) << never;
    values.at(101) = "again";
    EXPECT_EQ(*values.find(101), "again") << "a slot set again holds its new value";
}

}  // namespace
}  // namespace panelhost
