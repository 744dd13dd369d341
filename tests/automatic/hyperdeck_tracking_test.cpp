// The HyperDeck's published state: what each slot shows and changes.
#include <string>
#include <vector>

#include "tests/automatic/deckcue_fixture.h"

using Commands = std::vector<std::string>;

TEST_F(DeckcueTest, EachStatusSlotShowsItsValue) {
    struct Case {
        int slot;
        const char* value;
        Commands expected;
        const char* reason;
    } cases[] = {
        {2, "50", {"TP 'text=50%' '1' 'HD_Speed'"}, "speed gets a percent sign"},
        {3, "Record", {"TP 'text=Record' '1' 'HD_Transport'"}, "unrecognised transport is shown as received"},
        {3, "x' '1' 'logger", {"TP 'text=x` `1` `logger' '1' 'HD_Transport'"},
         "a quote in a driver's value cannot redirect the panel write"},
        {8, "QuickTimeProRes", {"TP 'text=QuickTimeProRes' '1' 'FileFormat'"}, "file format as received"},
        {9, "1", {"TP 'pixmap=/images/tick.png' '1' 'Disk1_03'", "TP 'pixmap=/images/cross.png' '1' 'Disk2_03'"},
         "disk 1 active"},
        {9, "2", {"TP 'pixmap=/images/cross.png' '1' 'Disk1_03'", "TP 'pixmap=/images/tick.png' '1' 'Disk2_03'"},
         "disk 2 active"},
        {9, "3", {}, "no such disk"},
        {9, "", {}, "empty active disk"},
        {12, "mounting", {"TP 'text=mounting' '1' 'Disk1_01'", "ET 4 2000"}, "disk 1 media"},
        {15, "mounted", {"TP 'text=mounted' '1' 'Disk2_01'", "ET 4 2000"}, "disk 2 media"},
        {12, "Mounted", {}, "media texts match exactly"},
        {15, "unknown", {}, "unrecognised media is dropped"},
        {14, "600", {"TP 'text=600' '1' 'Disk1_02'"}, "disk 1 remaining time"},
        {17, "n/a", {"TP 'text=n/a' '1' 'Disk2_02'"}, "not a number: shown as received"},
        {50, "7", {"TP 'text=7' '1' 'HD_ClipCount'"}, "clip count"},
        {4, "x", {}, "unused slot"},
        {5, "ZiD_Rot_x", {}, "the record command coming back"},
        {6, "x", {}, "unused slot"},
        {7, "x", {}, "unused slot"},
        {10, "x", {}, "unused slot"},
        {11, "x", {}, "unused slot"},
        {13, "x", {}, "unused slot"},
        {16, "x", {}, "unused slot"},
        {0, "x", {}, "outside the map"},
        {18, "x", {}, "outside the map"},
        {49, "x", {}, "outside the map"},
        {51, "x", {}, "outside the map"},
        {4095, "x", {}, "outside the map"},
        {-1, "x", {}, "negative slot"},
    };
    bringUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        clearCommands();
        hyperdeck(c.slot, c.value);
        EXPECT_EQ(commands(), c.expected) << "slot " << c.slot << " value '" << c.value << "'";
    }
}

TEST_F(DeckcueTest, ConnectionChangesAreShownAndReportedWhileProcessing) {
    bringUp();  // "connected" arrived before processing was on and was absorbed
    const std::string failure = "HyperDeck comms failure. Status is reconnecting";
    clearCommands();
    hyperdeck(1, "reconnecting");
    Commands expected{"TP 'text=FAIL' '1' 'HD_Comms'", "TP 'statesheet=alarm_alarm' '1' 'HD_Comms'"};
    for (const std::string& c : statusReport(1, loggedLine(failure), loggedLine(failure))) expected.push_back(c);
    EXPECT_EQ(commands(), expected);
    EXPECT_EQ(logMessages().back(), failure);

    clearCommands();
    hyperdeck(1, "reconnecting");
    EXPECT_EQ(commands(), Commands{}) << "no change, no report";

    clearCommands();
    hyperdeck(1, "CONNECTED");
    expected = {"TP 'text=OK' '1' 'HD_Comms'", "TP 'statesheet=alarm_ok' '1' 'HD_Comms'"};
    for (const std::string& c : statusReport(0, loggedLine("HyperDeck comms OK"), loggedLine("HyperDeck comms OK")))
        expected.push_back(c);
    expected.push_back("IP 12 1 17");  // the link back: the deck's state as it now is
    EXPECT_EQ(commands(), expected) << "letter case does not matter for the connection";

    clearCommands();
    hyperdeck(1, "Offline");
    EXPECT_EQ(commands()[0], "TP 'text=FAIL' '1' 'HD_Comms'");
    EXPECT_EQ(logMessages().back(), "HyperDeck comms failure. Status is Offline") << "the text as received";
}

TEST_F(DeckcueTest, ConnectionChangesWithoutProcessingAreAbsorbed) {
    bringUpWithoutProcessing();
    hyperdeck(1, "disconnected");
    hyperdeck(1, "disconnected");
    EXPECT_EQ(commands(), Commands{});
}

TEST_F(DeckcueTest, UnrecognisedTransportLeavesTheWaitPending) {
    bringUp();
    studio(2);
    clearCommands();
    hyperdeck(3, "Record");
    EXPECT_EQ(commands(), Commands{"TP 'text=Record' '1' 'HD_Transport'"}) << "no timer stop, no reaction";
    clearCommands();
    tick(3);
    EXPECT_EQ(commands().front(), "ET 3");
    EXPECT_EQ(logMessages().back(), "Hyperdeck transport not responding to commands");
}

TEST_F(DeckcueTest, MediaAvailabilityFollowsAtTheMediaTimerTick) {
    bringUp();  // disk 1 mounted and evaluated
    hyperdeck(12, "empty");
    clearCommands();
    studio(2);
    EXPECT_EQ(commands().front(), "ET 3 3000") << "still available until the timer ticks";

    hyperdeck(3, "record");
    studio(1);
    hyperdeck(3, "stopped");
    clearCommands();
    tick(4);
    EXPECT_EQ(commands(), Commands{"ET 4"});
    studio(2);
    EXPECT_EQ(logMessages().back(), "Recording requested but no record media available");

    // Disk 2 mounted brings media back 2000 ms later.
    hyperdeck(3, "record");
    studio(1);
    hyperdeck(3, "stopped");
    hyperdeck(15, "mounted");
    hyperdeck(17, "1000");
    tick(4);
    const std::size_t linesBefore = logLines().size();
    studio(2);
    EXPECT_EQ(logLines().size(), linesBefore) << "no media warning now";
}
