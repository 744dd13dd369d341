// Finds a name among the entries of a list that the caller keeps (a panel's
// controls), in constant time on average and without copying the names:
// open addressing over a table of the entries' positions, twice the entries
// at least, each name read back through `nameOf(position)` when compared.
// Entries are only ever added; clear() forgets them all.
//
// Threads: as the list it indexes.
#ifndef PANELHOST_CORE_NAME_INDEX_H
#define PANELHOST_CORE_NAME_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace panelhost {

class NameIndex {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;

    // The position whose name is `name`, or kAbsent. NameOf: position -> std::string_view.
    template <typename NameOf>
    uint32_t find(std::string_view name, const NameOf& nameOf) const {
        if (table_.empty()) return kAbsent;
        const std::size_t mask = table_.size() - 1;
        for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
            const uint32_t position = table_[i];
            if (position == kAbsent) return kAbsent;
            if (nameOf(position) == name) return position;
        }
    }

    // Adds `position`, whose name is not in the index yet.
    template <typename NameOf>
    void add(uint32_t position, const NameOf& nameOf) {
        if ((count_ + 1) * 2 > table_.size()) {
            std::vector<uint32_t> old(table_.empty() ? 16 : table_.size() * 2, kAbsent);
            old.swap(table_);
            for (const uint32_t entry : old) {
                if (entry != kAbsent) place(entry, nameOf(entry));
            }
        }
        place(position, nameOf(position));
        ++count_;
    }

    void clear() {
        table_.clear();
        count_ = 0;
    }

private:
    // FNV-1a: short names, no need for better.
    static std::size_t hash(std::string_view name) {
        uint32_t h = 2166136261u;
        for (const char c : name) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
        return h;
    }

    void place(uint32_t position, std::string_view name) {
        const std::size_t mask = table_.size() - 1;
        std::size_t i = hash(name) & mask;
        while (table_[i] != kAbsent) i = (i + 1) & mask;
        table_[i] = position;
    }

    std::vector<uint32_t> table_;  // positions, kAbsent where free; a power of two long
    std::size_t count_ = 0;
};

}  // namespace panelhost

#endif
