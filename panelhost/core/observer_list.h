// The observers of a host or a panel model, called in the order they were
// added. An observer may add or remove observers (itself included) from
// inside a call: one removed meanwhile is not called again, one added hears
// from the next event on, and every other one hears of the event once. No
// copy of the list is made per event: the host tells its observers of every
// command and revertive.
//
// Threads: single-threaded, on the host's thread. Observers are not owned.
#ifndef PANELHOST_CORE_OBSERVER_LIST_H
#define PANELHOST_CORE_OBSERVER_LIST_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace panelhost {

template <typename Observer>
class ObserverList {
public:
    void add(Observer& observer) {
        if (std::find(entries_.begin(), entries_.end(), &observer) == entries_.end()) entries_.push_back(&observer);
    }

    void remove(Observer& observer) {
        const auto found = std::find(entries_.begin(), entries_.end(), &observer);
        if (found == entries_.end()) return;
        // While a call runs, its loop holds positions: leave a gap, closed
        // once the outermost call is over.
        if (calling_ > 0) {
            *found = nullptr;
            gaps_ = true;
        } else {
            entries_.erase(found);
        }
    }

    // Calls `call(observer)` for each observer present when it starts.
    template <typename Call>
    void notify(Call&& call) {
        const std::size_t count = entries_.size();
        Calling calling(*this);
        for (std::size_t i = 0; i < count; ++i) {
            if (Observer* const observer = entries_[i]) call(*observer);
        }
    }

    // No observer at all: the host then skips building what only observers read.
    bool empty() const { return entries_.empty(); }

private:
    // Counts nested calls and closes the gaps after the outermost, also when
    // an observer throws.
    class Calling {
    public:
        explicit Calling(ObserverList& list) : list_(list) { ++list_.calling_; }
        ~Calling() {
            if (--list_.calling_ == 0 && list_.gaps_) {
                list_.entries_.erase(std::remove(list_.entries_.begin(), list_.entries_.end(), nullptr),
                                     list_.entries_.end());
                list_.gaps_ = false;
            }
        }
        Calling(const Calling&) = delete;
        Calling& operator=(const Calling&) = delete;

    private:
        ObserverList& list_;
    };

    std::vector<Observer*> entries_;
    int calling_ = 0;
    bool gaps_ = false;  // removed during a call, closed after the outermost
};

}  // namespace panelhost

#endif
