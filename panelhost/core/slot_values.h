// The values a device's slots hold, in one flat table: open addressing by
// slot number over a power-of-two table kept at most half full, each value
// beside its slot, so that finding a slot reads one place (a map would read
// its buckets and then a node elsewhere in memory, for every publish and
// every check of a value). Slots are only ever added.
//
// A reference to a value stays valid until the next slot is added to the
// same table (which may move them all).
//
// Threads: as the host.
#ifndef PANELHOST_CORE_SLOT_VALUES_H
#define PANELHOST_CORE_SLOT_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace panelhost {

class SlotValues {
public:
    // The value of `slot` (1 and up), or nullptr for a slot never set.
    const std::string* find(int32_t slot) const {
        if (places_.empty()) return nullptr;
        for (std::size_t i = home(slot);; i = next(i)) {
            if (places_[i].slot == slot) return &places_[i].value;
            if (places_[i].slot == kFree) return nullptr;
        }
    }

    // The value of `slot` (1 and up), added empty when never set.
    std::string& at(int32_t slot) {
        if (!places_.empty()) {
            for (std::size_t i = home(slot);; i = next(i)) {
                if (places_[i].slot == slot) return places_[i].value;
                if (places_[i].slot == kFree) break;
            }
        }
        if ((count_ + 1) * 2 > places_.size()) grow();
        ++count_;
        return place(slot, std::string());
    }

private:
    static constexpr int32_t kFree = 0;  // no slot 0 exists

    struct Place {
        int32_t slot = kFree;
        std::string value;
    };

    // Slots of one device mostly lie in a run (a recorder's map), so their
    // numbers serve as they are.
    std::size_t home(int32_t slot) const { return static_cast<std::size_t>(slot) & (places_.size() - 1); }
    std::size_t next(std::size_t i) const { return (i + 1) & (places_.size() - 1); }

    std::string& place(int32_t slot, std::string value) {
        std::size_t i = home(slot);
        while (places_[i].slot != kFree) i = next(i);
        places_[i].slot = slot;
        places_[i].value = std::move(value);
        return places_[i].value;
    }

    void grow() {
        std::vector<Place> old(places_.empty() ? 16 : places_.size() * 2);
        old.swap(places_);
        for (Place& p : old) {
            if (p.slot != kFree) place(p.slot, std::move(p.value));
        }
    }

    std::vector<Place> places_;
    std::size_t count_ = 0;
};

}  // namespace panelhost

#endif
