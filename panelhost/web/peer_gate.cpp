/*
 * Counts, for each peer address, the connections still waiting for their first whole request.
 * waiting_ and perPeer_ change together, so a peer's count equals the number of its ids in
 * waiting_.
 */
#include "panelhost/web/peer_gate.h"

namespace panelhost::web {

bool PeerGate::admits(const std::string& peer) const { return pending(peer) < limit_; }

size_t PeerGate::pending(const std::string& peer) const {
    const auto at = perPeer_.find(peer);
    return at == perPeer_.end() ? 0 : at->second;
}

void PeerGate::accepted(uint64_t id, const std::string& peer) {
    // An id already waiting is not counted twice.
    if (!waiting_.emplace(id, peer).second) return;
    ++perPeer_[peer];
}

void PeerGate::requested(uint64_t id) {
    const auto at = waiting_.find(id);
    if (at == waiting_.end()) return;
    const auto count = perPeer_.find(at->second);
    // Erasing a zero count keeps only peers with waiting connections in the map.
    if (count != perPeer_.end() && --count->second == 0) perPeer_.erase(count);
    waiting_.erase(at);
}

// After a whole request the id is already gone, and this does nothing.
void PeerGate::closed(uint64_t id) { requested(id); }

}  // namespace panelhost::web
