// The observer list: observers that change the list from inside a call.
#include "panelhost/core/observer_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace panelhost {
namespace {

struct Listener {
    std::string name;
    std::function<void()> onEvent;  // what it does to the list when it hears
};

std::vector<std::string> heard(ObserverList<Listener>& list) {
    std::vector<std::string> names;
    list.notify([&](Listener& listener) {
        names.push_back(listener.name);
        if (listener.onEvent) listener.onEvent();
    });
    return names;
}

TEST(ObserverList, ChangesMadeInsideACallTakeEffectAsObserversExpect) {
    ObserverList<Listener> list;
    Listener a{"a", nullptr}, b{"b", nullptr}, c{"c", nullptr};
    list.add(a);
    list.add(b);
    list.add(c);

    // a removes b, which has not heard yet: b must not be called (it may be gone).
    a.onEvent = [&] { list.remove(b); };
    EXPECT_EQ(heard(list), (std::vector<std::string>{"a", "c"}));
    a.onEvent = nullptr;
    EXPECT_EQ(heard(list), (std::vector<std::string>{"a", "c"})) << "b stays removed once the gap is closed";

    // c removes itself and adds b: b hears from the next event on, once.
    c.onEvent = [&] {
        list.remove(c);
        list.add(b);
    };
    EXPECT_EQ(heard(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(heard(list), (std::vector<std::string>{"a", "b"}));

    // An event raised from inside a call: the inner one closes no gap that the
    // outer loop still walks past.
    a.onEvent = [&] {
        a.onEvent = nullptr;
        list.remove(a);
        EXPECT_EQ(heard(list), (std::vector<std::string>{"b"}));
    };
    EXPECT_EQ(heard(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(heard(list), (std::vector<std::string>{"b"}));

    list.add(b);  // already there: still heard once
    EXPECT_EQ(heard(list), (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace panelhost
