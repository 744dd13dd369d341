// The door's cap on connections from one address that have not yet sent a
// whole request: others are not held up by it, and a connection stops
// counting once its request is in or it is closed.
#include "panelhost/web/peer_gate.h"

#include <gtest/gtest.h>

namespace panelhost::web {
namespace {

TEST(PeerGate, CountsOnlyConnectionsWithoutAWholeRequestForEachAddress) {
    PeerGate gate(2);
    gate.accepted(1, "10.0.0.1");
    gate.accepted(2, "10.0.0.1");
    EXPECT_FALSE(gate.admits("10.0.0.1"));
    EXPECT_TRUE(gate.admits("10.0.0.2")) << "another address is not held up";
    gate.requested(1);
    EXPECT_TRUE(gate.admits("10.0.0.1"));
    gate.accepted(3, "10.0.0.1");
    gate.closed(2);
    gate.closed(1);  // already counted out by its request
    EXPECT_EQ(gate.pending("10.0.0.1"), 1u);
    gate.closed(3);
    EXPECT_EQ(gate.pending("10.0.0.1"), 0u);
}

}  // namespace
}  // namespace panelhost::web
