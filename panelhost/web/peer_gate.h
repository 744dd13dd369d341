// The web server's door for connections: how many connections one peer
// address may hold open that have not yet sent a whole request. A client
// that opens connections and sends their headers slowly (each is closed
// once its request's time limit passes) can thus hold only that many at
// once, and cannot take every connection the server has. A connection stops
// counting once a request of it has come in whole: an open page's live feed
// (a WebSocket) does not count, however many pages one address opens.
//
// Threads: the server's, which is the host's (one io_context).
#ifndef PANELHOST_WEB_PEER_GATE_H
#define PANELHOST_WEB_PEER_GATE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace panelhost::web {

class PeerGate {
public:
    explicit PeerGate(size_t pendingPerPeer) : limit_(pendingPerPeer) {}

    // Whether a new connection from `peer` may come in.
    bool admits(const std::string& peer) const;
    // The connection `id` came in from `peer`.
    void accepted(uint64_t id, const std::string& peer);
    // A whole request of `id` came in (or it became a WebSocket).
    void requested(uint64_t id);
    void closed(uint64_t id);

    size_t pending(const std::string& peer) const;

private:
    size_t limit_;
    std::map<uint64_t, std::string> waiting_;  // connection -> its peer, until its first request
    std::map<std::string, size_t> perPeer_;
};

}  // namespace panelhost::web

#endif
