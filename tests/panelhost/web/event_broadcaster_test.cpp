// The live feed between the host's thread and the pages' streams: a new
// stream starts from the snapshot, a stream that kept up gets every change
// it missed in order, one too far behind starts again from the snapshot,
// and close() ends every wait.
#include "panelhost/web/event_broadcaster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace panelhost::web {
namespace {

using std::chrono::milliseconds;

TEST(EventBroadcaster, ANewStreamStartsFromTheSnapshot) {
    EventBroadcaster feed(4);
    feed.publish("{\"full\":1}", "{\"c\":1}");
    feed.publish("{\"full\":2}", "{\"c\":2}");
    const EventBroadcaster::Next next = feed.next(0, milliseconds(0));
    EXPECT_EQ(next.events, "event: snapshot\nid: 2\ndata: {\"full\":2}\n\n");
    EXPECT_EQ(next.seq, 2u);
}

TEST(EventBroadcaster, AStreamThatKeptUpGetsEveryChangeItMissedInOrder) {
    EventBroadcaster feed(4);
    feed.publish("f1", "c1");
    const uint64_t seen = feed.next(0, milliseconds(0)).seq;
    feed.publish("f2", "c2");
    feed.publish("f3", "c3");
    const EventBroadcaster::Next next = feed.next(seen, milliseconds(0));
    EXPECT_EQ(next.events, "event: change\nid: 2\ndata: c2\n\nevent: change\nid: 3\ndata: c3\n\n");
    EXPECT_EQ(next.seq, 3u);
}

TEST(EventBroadcaster, AStreamTooFarBehindStartsAgainFromTheSnapshot) {
    EventBroadcaster feed(4);
    feed.publish("f1", "c1");
    for (size_t i = 0; i < EventBroadcaster::kKeptChanges + 1; ++i) feed.publish("latest", "c");
    const EventBroadcaster::Next next = feed.next(1, milliseconds(0));
    EXPECT_EQ(next.events.rfind("event: snapshot\n", 0), 0u) << next.events.substr(0, 60);
    EXPECT_NE(next.events.find("data: latest\n"), std::string::npos);
}

TEST(EventBroadcaster, NothingNewIsAHeartbeatComment) {
    EventBroadcaster feed(4);
    feed.publish("f1", "c1");
    const EventBroadcaster::Next next = feed.next(1, milliseconds(0));
    EXPECT_EQ(next.events, ": still here\n\n");
    EXPECT_EQ(next.seq, 1u);
    EXPECT_FALSE(next.closed);
}

TEST(EventBroadcaster, CloseEndsAWaitingStreamAtOnceAndOpensNoMore) {
    EventBroadcaster feed(4);
    feed.publish("f1", "c1");
    EventBroadcaster::Next seen;
    std::thread stream([&] { seen = feed.next(1, std::chrono::hours(1)); });
    feed.close();
    stream.join();
    EXPECT_TRUE(seen.closed);
    EXPECT_FALSE(feed.openStream());
}

TEST(EventBroadcaster, OpensNoMoreStreamsThanAllowed) {
    EventBroadcaster feed(2);
    EXPECT_TRUE(feed.openStream());
    EXPECT_TRUE(feed.openStream());
    EXPECT_FALSE(feed.openStream()) << "the third page would take a worker the requests need";
    feed.closeStream();
    EXPECT_TRUE(feed.openStream());
}

}  // namespace
}  // namespace panelhost::web
