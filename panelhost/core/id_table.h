// A table from 64-bit ids (never 0) to 32-bit values, for the schedule's
// waiting tasks: open addressing over a power-of-two table kept at most half
// full, with deletion by shifting the entries behind back into place (no
// tombstones), so that every operation is constant time on average and
// nothing is allocated once the table has reached the size it needs.
//
// Threads: single-threaded, as its owner.
#ifndef PANELHOST_CORE_ID_TABLE_H
#define PANELHOST_CORE_ID_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace panelhost {

class IdTable {
public:
    // The value of `id`, or nullptr.
    const uint32_t* find(uint64_t id) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = home(id);; i = next(i)) {
            if (slots_[i].id == id) return &slots_[i].value;
            if (slots_[i].id == 0) return nullptr;
        }
    }

    // Adds `id` (not 0, not in the table yet) with `value`.
    void add(uint64_t id, uint32_t value) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(id, value);
        ++count_;
    }

    // Removes `id`; false when it was not there.
    bool remove(uint64_t id) {
        if (slots_.empty()) return false;
        std::size_t i = home(id);
        for (;; i = next(i)) {
            if (slots_[i].id == id) break;
            if (slots_[i].id == 0) return false;
        }
        // Every entry after the gap that could sit in it moves back into it.
        for (std::size_t j = next(i);; j = next(j)) {
            if (slots_[j].id == 0) break;
            const std::size_t want = home(slots_[j].id);
            // Whether j's home lies cyclically in (i, j]: then it stays.
            const bool stays = i <= j ? (i < want && want <= j) : (i < want || want <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = Slot{};
        --count_;
        return true;
    }

    std::size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t id = 0;  // 0: free
        uint32_t value = 0;
    };

    // Fibonacci hashing spreads ids handed out in order over the table: taken
    // as they are, a run of live ids would fill a run of places, and every
    // removal would walk to the end of it.
    std::size_t home(uint64_t id) const {
        return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void place(uint64_t id, uint32_t value) {
        std::size_t i = home(id);
        while (slots_[i].id != 0) i = next(i);
        slots_[i] = Slot{id, value};
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.id != 0) place(slot.id, slot.value);
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace panelhost

#endif
