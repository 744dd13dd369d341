// The real-deck driver's reading of what a deck says, without a socket:
// the transport mapping, merging partial replies and notifications, the
// queries a merge calls for, the slots shown as the two disks, and deck
// addresses.
#include "panelhost/facility/deck_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "panelhost/facility/deck_reply_merge.h"
#include "panelhost/facility/network_deck.h"

namespace panelhost_test {
namespace {

using panelhost::DeckAddress;
using panelhost::DeckFollowUps;
using panelhost::DeckState;
using panelhost::parseDeckAddress;
using panelhost::publishedTransport;
using panelhost::deckwire::Parameters;
namespace slots = panelhost::hyperdeck;

struct TransportRow {
    const char* status;
    int speed;
    bool loop;
    const char* published;
    const char* why;
};

TEST(PublishedTransportTest, MapsEveryStatusTheDeckReports) {
    const TransportRow rows[] = {
        {"preview", 0, false, "preview", "the automatic's own text"},
        {"stopped", 0, false, "stopped", "the automatic's own text"},
        {"record", 0, false, "record", "the automatic's own text"},
        {"play", 100, false, "play", "plain play"},
        {"play", 100, true, "playloop", "the loop flag makes it a loop"},
        {"play", -100, false, "play", "reverse play is still play"},
        {"forward", 200, false, "forward", "the automatic's own text"},
        {"rewind", -200, false, "rewind", "the automatic's own text"},
        {"jog", 0, false, "play", "jogging moves the picture as play does"},
        {"shuttle", 400, false, "forward", "shuttle forwards above speed 0"},
        {"shuttle", -400, false, "rewind", "shuttle rewinds below speed 0"},
        {"shuttle", 0, false, "play", "shuttle at rest"},
        {"shuttle", 400, true, "forward", "the loop flag belongs to play only"},
        {"Record", 0, false, "Record", "statuses compare exactly: an unknown text goes out as it stands"},
        {"scrub", 0, false, "scrub", "a status of a newer deck goes out as it stands"},
    };
    for (const TransportRow& row : rows) {
        EXPECT_EQ(publishedTransport(row.status, row.speed, row.loop), row.published) << row.why;
    }
}

class DeckStateTest : public ::testing::Test {
protected:
    std::string slotText(int32_t relative) const { return state.slotText(relative).value_or("<none>"); }
    DeckState state;
};

TEST_F(DeckStateTest, NothingIsPublishedBeforeTheDeckSaysIt) {
    for (int32_t relative : {slots::connectionSlot, slots::speedSlot, slots::transportSlot, slots::fileFormatSlot,
                             slots::activeDiskSlot, slots::disk1MediaSlot, slots::disk1RemainingSlot,
                             slots::clipCountSlot, slots::recordSlot}) {
        EXPECT_FALSE(state.slotText(relative).has_value()) << relative;
    }
    EXPECT_FALSE(state.slotText(slots::watchdogSlot).has_value());
}

TEST_F(DeckStateTest, APartialTransportNotificationKeepsWhatItDoesNotCarry) {
    state.mergeTransport({{"status", "play"}, {"speed", "100"}, {"slot id", "2"}, {"loop", "false"}});
    EXPECT_EQ(slotText(slots::transportSlot), "play");
    EXPECT_EQ(slotText(slots::speedSlot), "100");
    EXPECT_EQ(slotText(slots::activeDiskSlot), "2");

    // Only the loop: the status stays, its text changes.
    DeckFollowUps followUps = state.mergeTransport({{"loop", "true"}});
    EXPECT_EQ(slotText(slots::transportSlot), "playloop");
    EXPECT_FALSE(followUps.transportInfo);

    // Only a status: the old speed may be stale, so it asks.
    followUps = state.mergeTransport({{"status", "stopped"}});
    EXPECT_EQ(slotText(slots::transportSlot), "stopped");
    EXPECT_EQ(slotText(slots::speedSlot), "100");
    EXPECT_EQ(slotText(slots::activeDiskSlot), "2");
    EXPECT_TRUE(followUps.transportInfo);

    // "active slot" in place of "slot id".
    state.mergeTransport({{"active slot", "1"}});
    EXPECT_EQ(slotText(slots::activeDiskSlot), "1");
}

TEST_F(DeckStateTest, UnreadableValuesAreIgnored) {
    state.mergeTransport({{"status", "play"}, {"speed", "100"}, {"slot id", "1"}, {"loop", "false"}});
    state.mergeTransport({{"speed", "fast"}, {"slot id", "first"}, {"loop", "yes"}});
    state.mergeTransport({{"speed", "99999999999999999999"}, {"active slot", "99"}});
    EXPECT_EQ(slotText(slots::speedSlot), "100");
    EXPECT_EQ(slotText(slots::activeDiskSlot), "1");
    EXPECT_EQ(slotText(slots::transportSlot), "play");
    state.mergeClipCount({{"clip count", "-1"}});
    EXPECT_FALSE(state.clipCount().has_value());
    state.mergeSlot({{"slot id", "1"}, {"status", "mounted"}, {"recording time", "lots"}}, std::nullopt);
    EXPECT_EQ(slotText(slots::disk1RemainingSlot), "0");
}

TEST_F(DeckStateTest, ARecordingBegunOrEndedAsksForTheClipCount) {
    EXPECT_FALSE(state.mergeTransport({{"status", "stopped"}, {"speed", "0"}}).clipCount)
        << "the first report changes nothing known";
    EXPECT_TRUE(state.mergeTransport({{"status", "record"}, {"speed", "0"}}).clipCount);
    EXPECT_FALSE(state.mergeTransport({{"status", "record"}}).clipCount) << "still recording";
    EXPECT_TRUE(state.mergeTransport({{"status", "stopped"}, {"speed", "0"}}).clipCount);
}

TEST_F(DeckStateTest, AnEjectedCardForgetsItsRecordTime) {
    state.mergeSlot({{"slot id", "1"}, {"status", "mounted"}, {"recording time", "14399"}}, 1);
    EXPECT_EQ(slotText(slots::disk1MediaSlot), "mounted");
    EXPECT_EQ(slotText(slots::disk1RemainingSlot), "14399");

    // The eject's notification carries no record time.
    DeckFollowUps followUps = state.mergeSlot({{"slot id", "1"}, {"status", "empty"}}, std::nullopt);
    EXPECT_EQ(slotText(slots::disk1MediaSlot), "empty");
    EXPECT_EQ(slotText(slots::disk1RemainingSlot), "0");
    EXPECT_TRUE(followUps.clipCount) << "the clips of the card went with it";

    // Mounted again without a time: the old one is not brought back, and it asks.
    followUps = state.mergeSlot({{"slot id", "1"}, {"status", "mounted"}}, std::nullopt);
    EXPECT_EQ(slotText(slots::disk1RemainingSlot), "0");
    EXPECT_EQ(followUps.slotInfo, std::vector<int>{1});
    state.mergeSlot({{"slot id", "1"}, {"recording time", "7200"}}, 1);
    EXPECT_EQ(slotText(slots::disk1RemainingSlot), "7200");

    // A stale time beside a status that is not mounted does not count.
    state.mergeSlot({{"slot id", "1"}, {"status", "error"}, {"recording time", "7200"}}, std::nullopt);
    EXPECT_EQ(slotText(slots::disk1MediaSlot), "error");
    EXPECT_EQ(slotText(slots::disk1RemainingSlot), "0");
}

TEST_F(DeckStateTest, ASlotMessageFindsItsDisk) {
    // The disk a query asked about, when the reply does not say.
    state.mergeSlot({{"status", "mounted"}, {"recording time", "100"}}, 2);
    EXPECT_EQ(slotText(slots::disk2RemainingSlot), "100");
    // "active slot" in place of "slot id".
    state.mergeSlot({{"active slot", "1"}, {"status", "mounting"}}, std::nullopt);
    EXPECT_EQ(slotText(slots::disk1MediaSlot), "mounting");
    // Neither, in a notification: the active disk.
    state.mergeTransport({{"slot id", "2"}});
    state.mergeSlot({{"recording time", "90"}}, std::nullopt);
    EXPECT_EQ(slotText(slots::disk2RemainingSlot), "90");
    // A slot of its own is that slot's, even where a query asked for slot 1;
    // one past any deck's merges nothing.
    state.mergeSlot({{"slot id", "3"}, {"status", "empty"}}, 1);
    EXPECT_EQ(state.slot(3).status, std::optional<std::string>("empty"));
    state.mergeSlot({{"slot id", "17"}, {"status", "empty"}}, 1);
    EXPECT_EQ(slotText(slots::disk1MediaSlot), "mounting");
    EXPECT_EQ(slotText(slots::disk2MediaSlot), "mounted");
}

TEST_F(DeckStateTest, TheActiveSlotIsAlwaysShownAndNeverEmptyWhileItRecords) {
    state.mergeDeviceInfo({{"slot count", "3"}});
    EXPECT_EQ(state.slotCount(), std::optional<int>(3));
    state.mergeSlot({{"slot id", "1"}, {"status", "empty"}}, std::nullopt);
    state.mergeSlot({{"slot id", "2"}, {"status", "empty"}}, std::nullopt);
    state.mergeSlot({{"slot id", "3"}, {"status", "mounted"}, {"recording time", "600"}}, std::nullopt);
    state.mergeTransport({{"status", "stopped"}, {"speed", "0"}, {"slot id", "1"}});
    EXPECT_EQ(slotText(slots::disk2MediaSlot), "empty");
    EXPECT_FALSE(state.activeOutsideChosen().has_value());

    // Active on slot 3: it takes disk 2's place.
    state.mergeTransport({{"slot id", "3"}});
    EXPECT_EQ(state.activeOutsideChosen(), std::optional<int>(3));
    EXPECT_EQ(slotText(slots::activeDiskSlot), "2");
    EXPECT_EQ(slotText(slots::disk2MediaSlot), "mounted");
    EXPECT_EQ(slotText(slots::disk2RemainingSlot), "600");
    EXPECT_EQ(slotText(slots::disk1MediaSlot), "empty");

    // A stale "empty" of the slot it records on does not stand while it records.
    state.mergeSlot({{"slot id", "3"}, {"status", "empty"}}, std::nullopt);
    const DeckFollowUps followUps = state.mergeTransport({{"status", "record"}, {"speed", "0"}});
    EXPECT_EQ(slotText(slots::disk2MediaSlot), "mounted");
    EXPECT_EQ(followUps.slotInfo, std::vector<int>{3}) << "and it is asked about";

    // No slot at all: the chosen two.
    state.mergeTransport({{"status", "stopped"}, {"slot id", "none"}});
    EXPECT_FALSE(state.activeSlot().has_value());
    EXPECT_EQ(state.shownSlot(2), 2);

    // Chosen otherwise.
    DeckState chosen(3, 1);
    chosen.mergeSlot({{"slot id", "3"}, {"status", "mounted"}, {"recording time", "60"}}, std::nullopt);
    chosen.mergeTransport({{"slot id", "3"}});
    EXPECT_EQ(chosen.slotText(slots::disk1MediaSlot), std::optional<std::string>("mounted"));
    EXPECT_EQ(chosen.slotText(slots::activeDiskSlot), std::optional<std::string>("1"));
    EXPECT_THROW(DeckState(2, 2), std::invalid_argument);
    EXPECT_THROW(DeckState(0, 2), std::invalid_argument);
}

TEST_F(DeckStateTest, ControlCharactersOfTheDeckBecomeBlanks) {
    state.mergeTransport({{"status", std::string("rec\0ord", 7)}});
    EXPECT_EQ(slotText(slots::transportSlot), "rec ord") << "no longer a status the automatic takes for record";
    state.mergeConfiguration({{"file format", "a\tb\x1b[31m\x7f"}});
    EXPECT_EQ(slotText(slots::fileFormatSlot), "a b [31m ");
    state.mergeConfiguration({{"file format", "x\xc2\x9b" "y \xc3\xa9"}});
    EXPECT_EQ(slotText(slots::fileFormatSlot), "x y \xc3\xa9") << "a C1 control goes, other UTF-8 stays";
    state.mergeGreeting({{"model", "Deck\r\nforged"}});
    EXPECT_EQ(state.model(), "Deck  forged");
}

TEST_F(DeckStateTest, TheRestOfTheMap) {
    state.mergeClipCount({{"clip count", "3"}});
    state.mergeConfiguration({{"video input", "SDI"}, {"file format", "QuickTimeProResHQ"}});
    EXPECT_EQ(slotText(slots::clipCountSlot), "3");
    EXPECT_EQ(slotText(slots::fileFormatSlot), "QuickTimeProResHQ");
    EXPECT_TRUE(state.mergeRemote({{"enabled", "false"}, {"override", "false"}}));
    EXPECT_FALSE(state.mergeRemote({{"enabled", "false"}})) << "no change";
    EXPECT_FALSE(state.mergeRemote({{"override", "true"}}));
    EXPECT_EQ(state.remoteEnabled(), false);
    state.mergeGreeting({{"protocol version", "1.11"}, {"model", "Bench"}});
    EXPECT_EQ(state.protocolVersion(), "1.11");
}

struct AddressRow {
    const char* text;
    const char* host;  // nullptr: refused
    uint16_t port;
    const char* why;
};

// Which merge a response's code goes to, and what follows from it.
TEST_F(DeckStateTest, EachResponseIsMergedByItsCodeAndAsksForWhatItLeavesUnknown) {
    using panelhost::mergeResponse;
    const auto response = [](int code, Parameters parameters) {
        panelhost::deckwire::Response made;
        made.code = code;
        made.parameters = std::move(parameters);
        return made;
    };
    const auto texts = [](const panelhost::ReplyMerge& merge) {
        std::vector<std::string> lines;
        for (const panelhost::DeckCommand& command : merge.queries) lines.push_back(command.text);
        return lines;
    };
    // A slot mounted without its time is asked about, but not by the reply to that very question.
    EXPECT_EQ(texts(mergeResponse(state, response(502, {{"slot id", "1"}, {"status", "mounted"}}), std::nullopt, true)),
              (std::vector<std::string>{"slot info: slot id: 1"}));
    EXPECT_TRUE(texts(mergeResponse(state, response(202, {{"slot id", "2"}, {"status", "mounted"}}), 2, false)).empty());
    // A transport notification without its speed is asked about; its reply is not asked again.
    EXPECT_EQ(texts(mergeResponse(state, response(508, {{"status", "record"}}), std::nullopt, true)).at(0),
              "transport info");
    EXPECT_TRUE(texts(mergeResponse(state, response(208, {{"status", "record"}}), std::nullopt, false)).empty());

    const panelhost::ReplyMerge remote = mergeResponse(state, response(510, {{"enabled", "false"}}), std::nullopt, true);
    EXPECT_TRUE(remote.remoteChanged);
    EXPECT_TRUE(remote.slotMapChanged);
    EXPECT_FALSE(mergeResponse(state, response(510, {{"enabled", "false"}}), std::nullopt, true).remoteChanged)
        << "no change the second time";
    EXPECT_FALSE(mergeResponse(state, response(500, {{"protocol version", "1.11"}}), std::nullopt, true).slotMapChanged);
    EXPECT_EQ(state.protocolVersion(), "1.11");
    EXPECT_FALSE(mergeResponse(state, response(200, {}), std::nullopt, false).slotMapChanged) << "200 ok carries nothing";
}

TEST(DeckAddressTest, ParsesHostAndPort) {
    const AddressRow rows[] = {
        {"10.0.0.5", "10.0.0.5", 9993, "the default port"},
        {"deck-1.studio", "deck-1.studio", 9993, "a name"},
        {"10.0.0.5:9000", "10.0.0.5", 9000, "a port"},
        {"[::1]:9994", "::1", 9994, "IPv6 in brackets with a port"},
        {"[fe80::1]", "fe80::1", 9993, "IPv6 in brackets alone"},
        {"fe80::1", "fe80::1", 9993, "bare IPv6 cannot carry a port"},
        {"deck:65535", "deck", 65535, "the highest port"},
        {"", nullptr, 0, "empty"},
        {":9993", nullptr, 0, "no host"},
        {"deck:", nullptr, 0, "an empty port"},
        {"deck:0", nullptr, 0, "port 0"},
        {"deck:65536", nullptr, 0, "past the highest port"},
        {"deck:99999999999", nullptr, 0, "far past it"},
        {"deck:+80", nullptr, 0, "a sign is no digit"},
        {"deck:http", nullptr, 0, "a service name"},
        {"[::1", nullptr, 0, "an unclosed bracket"},
        {"[::1]9993", nullptr, 0, "no colon after the bracket"},
        {"[]:9993", nullptr, 0, "empty brackets"},
        {"my deck", nullptr, 0, "a blank in the host"},
        {"deck\n:9993", nullptr, 0, "a line end in the host"},
    };
    for (const AddressRow& row : rows) {
        if (row.host) {
            const DeckAddress address = parseDeckAddress(row.text);
            EXPECT_EQ(address.host, row.host) << row.why;
            EXPECT_EQ(address.port, row.port) << row.why;
        } else {
            EXPECT_THROW(parseDeckAddress(row.text), std::invalid_argument) << row.why;
        }
    }
    try {
        parseDeckAddress("deck:http");
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "deck address \"deck:http\": the port \"http\" is not a number from 1 to 65535");
    }
    EXPECT_EQ(panelhost::formatDeckAddress(parseDeckAddress("[::1]")), "[::1]:9993");
}

}  // namespace
}  // namespace panelhost_test
