// A first-in first-out queue whose places keep what they held: an element is
// filled in place (its strings keep their capacity from the element that was
// there before) and taken out by swapping it with the taker's own, so that a
// queue that fills and drains again and again, as the host's deliveries do,
// allocates nothing once it has reached its largest size.
//
// Threads: single-threaded, as the host.
#ifndef PANELHOST_CORE_RECYCLING_QUEUE_H
#define PANELHOST_CORE_RECYCLING_QUEUE_H

#include <cstddef>
#include <utility>
#include <vector>

namespace panelhost {

template <typename T>
class RecyclingQueue {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    // A place at the back, holding whatever it held before: the caller sets
    // every field. Valid until the queue is next changed.
    T& pushBack() {
        if (size_ == places_.size()) grow();
        T& place = places_[(head_ + size_) & (places_.size() - 1)];
        ++size_;
        return place;
    }

    // Swaps the front element into `into` and drops it from the queue (the
    // place keeps what `into` held, for a later pushBack). Not on an empty queue.
    void popFront(T& into) {
        using std::swap;
        swap(into, places_[head_]);
        head_ = (head_ + 1) & (places_.size() - 1);
        --size_;
    }

    // Drops every element for which `drop(element)` holds, keeping the order of the rest.
    template <typename Predicate>
    void removeIf(Predicate drop) {
        using std::swap;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            T& element = at(i);
            if (drop(element)) continue;
            if (kept != i) swap(at(kept), element);
            ++kept;
        }
        size_ = kept;
    }

    void clear() { size_ = 0; }

private:
    T& at(std::size_t i) { return places_[(head_ + i) & (places_.size() - 1)]; }

    // Twice the places (a power of two, so that a place is found by a mask),
    // the elements moved over in order.
    void grow() {
        std::vector<T> larger(places_.empty() ? 16 : places_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) larger[i] = std::move(at(i));
        places_.swap(larger);
        head_ = 0;
    }

    std::vector<T> places_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace panelhost

#endif
