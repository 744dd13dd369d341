// The parent panel's messages: the queries and their replies as the host
// receives them, "instance" with a known or failing name, and the exact
// registration that a resolved instance brings, with and without a
// HyperDeck base offset.
#include <optional>
#include <string>
#include <vector>

#include "tests/automatic/deckcue_fixture.h"

using Commands = std::vector<std::string>;

namespace {

}  // namespace

// Adds a view of the raw reply, so that a null reply can be told from an empty text. The tests
// then compare the reply, the host commands and the log, because a query has to leave the last two
// untouched.
class ParentMessageTest : public DeckcueTest {
protected:
    // The reply exactly as the host receives it: std::nullopt for null,
    // otherwise the text, which is then handed back with kind 5.
    std::optional<std::string> hostReply(const char* text) {
        const char* reply = script->notify(const_cast<char*>(text), VELK_NOTIFY_PARENT_MESSAGE);
        if (reply == nullptr) return std::nullopt;
        // The text is copied before the pointer goes back, because the release ends its life and
        // it must not be read afterwards.
        std::string copy(reply);
        script->notify(const_cast<char*>(reply), VELK_NOTIFY_RELEASE);
        return copy;
    }
};

TEST_F(ParentMessageTest, QueriesAreAnsweredWithoutHostCommands) {
    struct Case {
        const char* text;
        std::optional<std::string> reply;
        const char* reason;
    } cases[] = {
        {"return=all", std::nullopt, "a list of one empty entry is the empty text, which reaches the host as null"},
        {"return", std::nullopt, "no value"},
        {"return=", std::nullopt, "an empty value"},
        {"return=ALL", std::nullopt, "the value compares with case"},
        {"return=all ", std::nullopt, "the value is not trimmed"},
        {"Return=all", std::nullopt, "the command compares with case"},
        {"_events", "notify=*", "no value"},
        {"_events=anything", "notify=*", "the value plays no part"},
        {"_events.part=1", "notify=*", "parts play no part"},
        {"_commands", "myParam=[value]", "no value"},
        {"_commands=all", "myParam=[value]", "the value plays no part"},
        {"myParam", std::nullopt, "listed by _commands, yet no such command exists"},
        {"myParam=5", std::nullopt, "listed by _commands, yet no such command exists"},
        {"", std::nullopt, "an empty command"},
        {"=all", std::nullopt, "an empty command with a value"},
        {"instance", std::nullopt, "an empty name equals the empty instanceName before any success"},
        {"unknown=1", std::nullopt, "any other command"},
    };
    // One automatic answers all the rows. The bare "instance" row relies on this, as it stays
    // silent only while no name has been resolved.
    create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        clearCommands();
        // Taken anew for each row, so that a row which logs something is named by its own reason.
        const std::size_t lines = logLines().size();
        EXPECT_EQ(hostReply(c.text), c.reply) << "message '" << c.text << "'";
        EXPECT_EQ(commands(), Commands{});
        EXPECT_EQ(logLines().size(), lines);
    }

    clearCommands();
    EXPECT_EQ(script->notify(nullptr, VELK_NOTIFY_PARENT_MESSAGE), nullptr) << "a null message is an empty one";
    EXPECT_EQ(commands(), Commands{});
}

TEST_F(ParentMessageTest, InstanceAlreadyResolvedSendsNothing) {
    bringUp();
    const std::size_t lines = logLines().size();
    EXPECT_EQ(hostReply("instance=studio1_rot"), std::nullopt);
    // bringUp() leaves the command list empty, so an empty list here means neither lookups nor a
    // second registration were sent.
    EXPECT_EQ(commands(), Commands{});
    EXPECT_EQ(logLines().size(), lines) << "the name is not resolved again";

    // The registrations stand as they were.
    hyperdeck(3, "play");
    // The panel still receives slot 3 of the recorder, and nothing is sent besides.
    EXPECT_EQ(commands(), Commands{"TP 'text=play' '1' 'HD_Transport'"});
}

TEST_F(ParentMessageTest, FailingNameIsResolvedAgainEachTime) {
    writeStandardInstances();
    answerLookups(setup_);
    create();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        clearCommands();
        EXPECT_EQ(hostReply("instance=studio9_rot"), std::nullopt);
        // An unknown composite fails before its members are looked up, so there is no "SD" either.
        // The list is cleared in each round, so this command in round two shows that the name was
        // tried again instead of being remembered as known.
        EXPECT_EQ(commands(), Commands{"CS '1' 'MajorError'"}) << "no registration, no timer, no poll";
        const std::vector<std::string> log = logMessages();
        // Guards the index size() - 2 below, which would wrap round on a log shorter than two
        // lines.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "Composite instance name is studio9_rot");
        EXPECT_EQ(log.back(), "Unknown composite instance name studio9_rot");
    }

    // The failures leave nothing behind that stops a good name.
    clearCommands();
    message("instance=studio1_rot");
    // The studio status poll closes a full resolution, so finding it at the end shows that the
    // sequence ran through.
    EXPECT_EQ(commands().back(), "IP 20 7 7");
}

TEST_F(ParentMessageTest, ResolvedInstanceRegistersPollsAndReportsInOrder) {
    const std::string logger =
        "TP 'text=Status 0 => " + std::string(fixedStamp) + "Composite instance name is studio1_rot\n' '1' 'logger'";
    // One lookup goes out for each member of the composite: the recorder, the studio status, the
    // error flag and the error text. All four precede the first panel field.
    const Commands resolution = {"SD 'hyperdeck_1'", "SD 'studio1_txstat'", "SD 'rot_error_flag'", "SD 'rot_error_msg'"};
    struct Case {
        // The base is added to the status slots: 100 turns 1 to 17 into 101 to 117 and 50 into
        // 150, while 4096 stays as it is.
        int hyperdeckOffset;
        Commands panel;
        // The first range of a device goes without 'ADD' and the later ones with it, which keeps
        // the earlier ranges. The error flag and text on device 30 are then reset, and the polls
        // come last. Slot 4096 is registered but not polled.
        Commands registration;
        const char* reason;
    } cases[] = {
        {0,
         {"TP 'text=hyperdeck_1' '1' 'Hdk_InstanceName'", "TP 'text=12' '1' 'Hdk_InfoID'",
          "TP 'text=0' '1' 'Hdk_InfoOffset'"},
         {"IR 12 1 17", "IR 12 50 50 'ADD'", "IR 12 4096 4096 'ADD'", "ET 5 30000", "IR 20 7 7", "IW 30 '0' 1 0",
          "IW 30 '' 2 0", logger, "IP 12 1 17", "IP 12 50 50", "IP 20 7 7"},
         "HyperDeck slots as they stand"},
        {100,
         {"TP 'text=hyperdeck_1' '1' 'Hdk_InstanceName'", "TP 'text=12' '1' 'Hdk_InfoID'",
          "TP 'text=100' '1' 'Hdk_InfoOffset'"},
         {"IR 12 101 117", "IR 12 150 150 'ADD'", "IR 12 4096 4096 'ADD'", "ET 5 30000", "IR 20 7 7",
          "IW 30 '0' 1 0", "IW 30 '' 2 0", logger, "IP 12 101 117", "IP 12 150 150", "IP 20 7 7"},
         "status slots move with the offset, the watchdog slot does not"},
    };
    // These fields do not depend on the HyperDeck's base, so both cases share them. Each member
    // fills three: its name, its device and its slot.
    const Commands otherRoles = {"TP 'text=studio1_txstat' '1' 'RehTx_InstanceName'", "TP 'text=20' '1' 'RehTx_InfoID'",
                                 "TP 'text=7' '1' 'RehTx_InfoOffset'", "TP 'text=rot_error_flag' '1' 'ErrFlg_InstanceName'",
                                 "TP 'text=30' '1' 'ErrFlg_InfoID'", "TP 'text=1' '1' 'ErrFlg_InfoOffset'",
                                 "TP 'text=rot_error_msg' '1' 'ErrMsg_InstanceName'", "TP 'text=30' '1' 'ErrMsg_InfoID'",
                                 "TP 'text=2' '1' 'ErrMsg_InfoOffset'"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        InstanceSetup setup;
        setup.hyperdeckOffset = c.hyperdeckOffset;
        writeStandardInstances(setup);
        answerLookups(setup);
        create();
        clearCommands();
        EXPECT_EQ(hostReply("instance=studio1_rot"), std::nullopt);
        // The whole list is compared, so a command that is missing, added or moved fails the test.
        EXPECT_EQ(commands(), join({resolution, c.panel, otherRoles, c.registration}));
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(ParentMessageTest, OffsetHyperdeckIsHeardRelativeToItsBaseButWatchdogSlotIsAbsolute) {
    InstanceSetup setup;
    setup.hyperdeckOffset = 100;
    bringUp(setup);
    struct Case {
        // The slot as the device sends it. With a base of 100, slot 117 is read as 17 and slot 3
        // falls below the range. Slot 4196 would come out as 4096, yet must not be taken for the
        // watchdog.
        int slot;
        const char* value;
        Commands expected;
        const char* reason;
    } cases[] = {
        {102, "75", {"TP 'text=75%' '1' 'HD_Speed'"}, "speed at offset + 2"},
        {103, "play", {"TP 'text=play' '1' 'HD_Transport'"}, "transport at offset + 3"},
        {108, "ProRes", {"TP 'text=ProRes' '1' 'FileFormat'"}, "file format at offset + 8"},
        {117, "300", {"TP 'text=300' '1' 'Disk2_02'"}, "last slot of the range"},
        {150, "9", {"TP 'text=9' '1' 'HD_ClipCount'"}, "clip count at offset + 50"},
        {3, "play", {}, "slot 3 itself lies below the HyperDeck's range"},
        {50, "9", {}, "slot 50 itself is not the clip count"},
        {118, "x", {}, "just past the range"},
        {4196, "ping", {}, "the watchdog slot does not move with the offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // One automatic serves all the rows, so what an earlier row sent has to be dropped first.
        clearCommands();
        revertive(12, c.slot, c.value);
        EXPECT_EQ(commands(), c.expected) << "slot " << c.slot;
    }

    // Slot 4096 itself: before the first tick "ping" is the word expected
    // back from an internal infodriver.
    clearCommands();
    revertive(12, 4096, "ping");
    const std::string internal = "Hdk Infodriver INTERNAL. Hyperdeck driver fail?";
    EXPECT_EQ(commands(), statusReport(6, loggedLine(internal), loggedLine(internal)));

    clearCommands();
    tick(5);
    // The tick changes the word to "pong" and writes it to slot 4096, not 4196, so the watchdog
    // ignores the base when sending as well.
    EXPECT_EQ(commands(), Commands{"IW 12 'pong' 4096 0"});
}
