// Keeps the nodes erased from a std::map for the insertions that follow, so
// that a map whose size holds steady while its keys change (the running
// timers and pending tasks of the host) allocates nothing once it has
// settled. At most `most` spare nodes are kept; the rest are freed.
//
// Threads: as the map it serves.
#ifndef PANELHOST_CORE_NODE_RECYCLER_H
#define PANELHOST_CORE_NODE_RECYCLER_H

#include <cstddef>
#include <utility>
#include <vector>

namespace panelhost {

template <typename Map>
class NodeRecycler {
public:
    explicit NodeRecycler(std::size_t most) : most_(most) {}

    // map[key] = value, in a spare node when there is one.
    typename Map::iterator assign(Map& map, const typename Map::key_type& key, typename Map::mapped_type value) {
        const auto found = map.find(key);
        if (found != map.end()) {
            found->second = std::move(value);
            return found;
        }
        if (spare_.empty()) return map.emplace(key, std::move(value)).first;
        typename Map::node_type node = std::move(spare_.back());
        spare_.pop_back();
        node.key() = key;
        node.mapped() = std::move(value);
        return map.insert(std::move(node)).position;
    }

    // map.erase(position), the node kept for later.
    typename Map::iterator erase(Map& map, typename Map::iterator position) {
        const auto next = std::next(position);
        typename Map::node_type node = map.extract(position);
        if (spare_.size() < most_) spare_.push_back(std::move(node));
        return next;
    }

private:
    std::size_t most_;
    std::vector<typename Map::node_type> spare_;
};

}  // namespace panelhost

#endif
