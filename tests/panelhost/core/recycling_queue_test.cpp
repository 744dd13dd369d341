// The delivery queue: first in, first out across its wrap and growth, and
// the storage of what it held kept for what comes next.
#include "panelhost/core/recycling_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelhost {
namespace {

std::vector<std::string> drain(RecyclingQueue<std::string>& queue) {
    std::vector<std::string> out;
    std::string taken;
    while (!queue.empty()) {
        queue.popFront(taken);
        out.push_back(taken);
    }
    return out;
}

TEST(RecyclingQueue, KeepsTheOrderAcrossItsWrapAndGrowth) {
    RecyclingQueue<std::string> queue;
    std::vector<std::string> expected;
    std::string taken;
    // Taking out as much as is put in moves the front along, so that the
    // growth below happens with the elements wrapped round the end.
    for (int i = 0; i < 10; ++i) {
        queue.pushBack() = "early " + std::to_string(i);
        queue.popFront(taken);
        EXPECT_EQ(taken, "early " + std::to_string(i));
    }
    for (int i = 0; i < 100; ++i) {
        queue.pushBack() = "item " + std::to_string(i);
        expected.push_back("item " + std::to_string(i));
    }
    EXPECT_EQ(queue.size(), 100u);
    EXPECT_EQ(drain(queue), expected);
}

TEST(RecyclingQueue, DropsWhatIsAskedAndKeepsTheRestInOrder) {
    RecyclingQueue<std::string> queue;
    std::string taken;
    for (int i = 0; i < 5; ++i) {
        queue.pushBack() = "x";
        queue.popFront(taken);
    }
    for (const char* text : {"a1", "b1", "a2", "b2", "a3"}) queue.pushBack() = text;
    queue.removeIf([](const std::string& s) { return s[0] == 'b'; });
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"a1", "a2", "a3"}));
}

TEST(RecyclingQueue, APlaceKeepsTheStorageOfWhatItHeld) {
    RecyclingQueue<std::string> queue;
    std::string taker(200, 'v');  // beyond any short-string buffer
    queue.pushBack() = "a";
    queue.popFront(taker);  // the place now holds the 200 characters' storage
    EXPECT_EQ(taker, "a");
    // Round the queue until the push lands on that place again: it must
    // offer the storage back rather than a fresh string.
    bool offeredAgain = false;
    for (int i = 0; i < 1000 && !offeredAgain; ++i) {
        std::string& place = queue.pushBack();
        offeredAgain = place.capacity() >= 200;
        place.assign("b");
        queue.popFront(taker);
    }
    EXPECT_TRUE(offeredAgain);
}

}  // namespace
}  // namespace panelhost
