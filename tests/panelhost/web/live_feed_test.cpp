// The live feed's viewers without a network: a new page gets the snapshot,
// then every change; one that reads slowly skips changes and gets the whole
// snapshot once it has caught up; pages past the limit are told why; the
// heartbeat reaches every page that can take it; close() ends them all.
#include "panelhost/web/live_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace panelhost::web {
namespace {

// What a page received, kept apart from its viewer: the feed owns the viewer and may destroy it,
// while the test must still read the messages and the closed flag afterwards.
struct Link {
    std::vector<std::string> sent;
    bool closed = false;
};

class FakeViewer final : public LiveViewer {
public:
    explicit FakeViewer(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    void send(const std::string& text) override { link_->sent.push_back(text); }
    void close() override { link_->closed = true; }
    // Recorded the same way as close(), so these tests cannot tell by which of the two the feed
    // ended a page.
    void finish() override { link_->closed = true; }

private:
    std::shared_ptr<Link> link_;
};

// One browser page as the feed sees it. An id of 0 after open() means that the feed refused it.
struct Page {
    std::shared_ptr<Link> link = std::make_shared<Link>();
    LiveFeed::ViewerId id = 0;
    void open(LiveFeed& feed) { id = feed.open(std::make_unique<FakeViewer>(link)); }
    // The page's link takes everything queued.
    void drain(LiveFeed& feed, size_t& taken) {
        // The size is read again on each round because written() may itself queue a message, such
        // as the snapshot owed to a slow page; that one is then acknowledged too, and the page
        // ends with nothing queued.
        while (taken < link->sent.size()) {
            ++taken;
            feed.written(id);
        }
    }
};

TEST(LiveFeed, APageGetsTheSnapshotThenEveryChangeInOrder) {
    LiveFeed feed;
    Page early;
    early.open(feed);
    EXPECT_TRUE(early.link->sent.empty()) << "nothing to show before the first snapshot";
    feed.publish("{\"n\":1}", "{\"c\":1}");
    Page late;
    late.open(feed);
    feed.publish("{\"n\":2}", "{\"c\":2}");
    // The early page opened before there was a snapshot, so the first thing it hears is a bare
    // change. The late one opened between the two publications: it starts from snapshot 1 and
    // needs only change 2.
    EXPECT_EQ(early.link->sent, (std::vector<std::string>{"{\"change\":{\"c\":1}}", "{\"change\":{\"c\":2}}"}));
    EXPECT_EQ(late.link->sent, (std::vector<std::string>{"{\"snapshot\":{\"n\":1}}", "{\"change\":{\"c\":2}}"}));
    EXPECT_EQ(feed.snapshot(), "{\"n\":2}");
}

TEST(LiveFeed, ASlowPageSkipsChangesAndGetsTheWholeSnapshotOnceItCaughtUp) {
    // The limits are the number of pages, then the messages that may wait unacknowledged for one
    // page.
    LiveFeed feed(LiveFeed::Limits{10, 2});
    feed.publish("{\"n\":0}", "{}");
    Page slow;
    slow.open(feed);  // the snapshot: one queued
    // The snapshot and change 1 fill the backlog of two, so changes 2 to 5 are skipped for this
    // page.
    for (int i = 1; i <= 5; ++i) feed.publish("{\"n\":" + std::to_string(i) + "}", "{\"c\":" + std::to_string(i) + "}");
    ASSERT_EQ(slow.link->sent.size(), 2u) << "no more than the backlog is queued";
    size_t taken = 0;
    slow.drain(feed, taken);
    // The three are snapshot 0, change 1 and the snapshot sent on catching up; the skipped changes
    // are not replayed.
    ASSERT_EQ(slow.link->sent.size(), 3u);
    EXPECT_EQ(slow.link->sent.back(), "{\"snapshot\":{\"n\":5}}") << "what it skipped, as the panel is now";
    feed.publish("{\"n\":6}", "{\"c\":6}");
    EXPECT_EQ(slow.link->sent.back(), "{\"change\":{\"c\":6}}") << "and changes again from there";
}

TEST(LiveFeed, PagesPastTheLimitAreToldWhyAndClosed) {
    LiveFeed feed(LiveFeed::Limits{2, 8});
    Page pages[3];
    for (Page& page : pages) page.open(feed);
    EXPECT_NE(pages[1].id, 0u);
    // A refused page gets no id but is still sent the reason, before its link is closed.
    EXPECT_EQ(pages[2].id, 0u);
    ASSERT_EQ(pages[2].link->sent.size(), 1u);
    EXPECT_NE(pages[2].link->sent[0].find("\"refused\":\"too many pages are open on this run (2)"), std::string::npos);
    EXPECT_TRUE(pages[2].link->closed);
    feed.closed(pages[0].id);
    Page next;
    next.open(feed);
    EXPECT_NE(next.id, 0u) << "a page that went away makes room at once";
}

TEST(LiveFeed, EveryPageHearsTheBeatEvenWhenBehindButNotPastItsBacklog) {
    LiveFeed feed(LiveFeed::Limits{10, 2});
    feed.publish("{}", "{}");
    Page reading, stuck;
    reading.open(feed);
    stuck.open(feed);
    size_t taken = 0;
    // After this the reading page has nothing waiting, so both beats fit its backlog of two
    // without being acknowledged. The stuck page still holds its snapshot, so beat 1 fills its
    // backlog and beat 2 is left out.
    reading.drain(feed, taken);
    feed.beat();
    EXPECT_EQ(reading.link->sent.back(), "{\"beat\":1}");
    EXPECT_EQ(stuck.link->sent.back(), "{\"beat\":1}") << "the snapshot and a beat: its backlog is full";
    feed.beat();
    EXPECT_EQ(reading.link->sent.back(), "{\"beat\":2}");
    EXPECT_EQ(stuck.link->sent.size(), 2u) << "nothing more is queued for it";
}

TEST(LiveFeed, CloseEndsEveryPageAndRefusesNewOnes) {
    LiveFeed feed;
    Page page;
    page.open(feed);
    feed.close();
    EXPECT_TRUE(page.link->closed);
    // Opening after close() is allowed and simply refused with id 0, as at the page limit.
    Page after;
    after.open(feed);
    EXPECT_EQ(after.id, 0u);
    EXPECT_EQ(feed.viewers(), 0u);
}

}  // namespace
}  // namespace panelhost::web
