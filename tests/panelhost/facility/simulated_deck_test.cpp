// The simulated HyperDeck driver on its own: what it publishes, how it takes
// the record and stop commands, the countdown, and every fault. Writes are
// handed to the driver as the host hands them over, after the writing call.
#include "panelhost/facility/simulated_deck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/panelhost/facility/facility_test_support.h"

namespace panelhost_test {
namespace {

using panelhost::SimulatedDeck;
using panelhost::SimulatedDeckSettings;
using panelhost::hyperdeck::Media;
using panelhost::hyperdeck::Transport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int32_t kDevice = 101;

// WithParamInterface is added on its own because FacilityHostTest already brings in
// ::testing::Test; TestWithParam would add that base a second time. The parameter is the slot
// offset, so each TEST_P runs once per offset.
class SimulatedDeckTest : public FacilityHostTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        FacilityHostTest::SetUp();
        makeHost();
    }
    void TearDown() override {
        // The driver works on the host by reference, and its destructor cancels tasks and releases
        // the device there, so it has to go before the base class tears down.
        driver.reset();
        FacilityHostTest::TearDown();
    }

    int32_t offset() const { return GetParam(); }

    SimulatedDeck& startDriver(SimulatedDeckSettings settings = {}) {
        driver = std::make_unique<SimulatedDeck>(*host, kDevice, offset(), settings);
        // The narrator is set before start() so that lines from the start are kept too. It
        // captures the fixture, which outlives the driver because TearDown resets the driver
        // first.
        driver->setNarrator([this](const std::string& line) { narration.push_back(line); });
        driver->start();
        // Drops what start() published, so a test that compares the whole change list sees only
        // what its own steps caused.
        changes.all.clear();
        return *driver;
    }

    // A value a script wrote to slot offset+relative.
    void write(int32_t relative, const std::string& value, bool flag = false) {
        // Goes straight to the driver and leaves the host's slot alone. A slot therefore changes
        // only if the driver publishes, which is how the tests tell an accepted command from an
        // ignored one.
        driver->onWrite(*host, kDevice, offset() + relative, value, flag);
    }
    // For slots that do not move with the offset, such as the watchdog slot 4096.
    void writeAbsolute(int32_t slot, const std::string& value) { driver->onWrite(*host, kDevice, slot, value, false); }

    std::string slot(int32_t relative) const { return host->slotValue(kDevice, offset() + relative); }
    std::vector<std::string> changesOf(int32_t relative) const { return changes.of(kDevice, offset() + relative); }

    // Sends the command and lets the delay pass without checking the result, so tests in which the
    // deck must not record can use it as well.
    void record(const std::string& clip = "ZiD_Rot_2024-03-05T09-00-02") {
        write(5, clip);
        host->runFor(200);  // the default record delay
    }

    std::unique_ptr<SimulatedDeck> driver;
    std::vector<std::string> narration;
};

INSTANTIATE_TEST_SUITE_P(Offsets, SimulatedDeckTest, ::testing::Values(0, 100),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names. A negative offset would put a minus sign into the name and
                             // be rejected.
                             return "offset" + std::to_string(info.param);
                         });

// ---- Slot map ---------------------------------------------------------------

TEST_P(SimulatedDeckTest, StartPublishesTheWholeSlotMapWithTheTextsTheAutomaticRecognises) {
    // Built by hand rather than through startDriver(), which would start the driver at once and
    // clear the changes examined below.
    driver = std::make_unique<SimulatedDeck>(*host, kDevice, offset());
    EXPECT_FALSE(host->hasDriver(kDevice)) << "nothing is taken over before start";
    driver->start();
    EXPECT_TRUE(host->hasDriver(kDevice));

    const struct {
        int32_t relative;
        const char* value;
    } expected[] = {
        {1, "connected"}, {2, "0"},  {3, "stopped"}, {8, "H.264 1080i50"}, {9, "1"},
        {12, "mounted"},  {14, "14400"},  // four hours on disk 1
        {15, "empty"},    {17, "0"}, {50, "0"},
    };
    for (const auto& row : expected) EXPECT_EQ(slot(row.relative), row.value) << "slot +" << row.relative;
    // Slots the map does not use, the record slot before any clip, and the
    // watchdog slot stay untouched.
    for (int32_t unused : {4, 5, 6, 7, 10, 11, 13, 16, 18, 49}) {
        // The change list is checked instead of the value, because a slot published with an empty
        // text would look the same as one never touched.
        EXPECT_THAT(changesOf(unused), IsEmpty()) << "slot +" << unused;
    }
    EXPECT_THAT(changes.of(kDevice, 4096), IsEmpty());
}

TEST_P(SimulatedDeckTest, StartingAgainPublishesOnlyWhatDiffers) {
    startDriver();
    // Publishing on the host bypasses the driver, so the slot now disagrees with the deck's state.
    // The second start() has to find and correct this one slot and stay silent about the others.
    host->publish(kDevice, offset() + 3, "stop");  // someone else's value in the transport slot
    changes.all.clear();
    driver->start();
    EXPECT_THAT(changes.all, ElementsAre(SlotChange{kDevice, offset() + 3, "stopped"}));
}

TEST(HyperdeckProtocol, TextsAreExactlyThoseOfTheRecordersInfodriver) {
    using namespace panelhost::hyperdeck;
    // A wrong letter here would leave the automatic blind to the state.
    EXPECT_STREQ(text(Transport::preview), "preview");
    EXPECT_STREQ(text(Transport::record), "record");
    EXPECT_STREQ(text(Transport::stopped), "stopped");
    EXPECT_STREQ(text(Transport::play), "play");
    EXPECT_STREQ(text(Transport::playLoop), "playloop");
    EXPECT_STREQ(text(Transport::forward), "forward");
    EXPECT_STREQ(text(Transport::rewind), "rewind");
    EXPECT_STREQ(text(Connection::connected), "connected");
    EXPECT_STREQ(text(Connection::disconnected), "disconnected");
    EXPECT_STREQ(text(Connection::reconnecting), "reconnecting");
    EXPECT_STREQ(text(Media::empty), "empty");
    EXPECT_STREQ(text(Media::mounting), "mounting");
    EXPECT_STREQ(text(Media::mounted), "mounted");
    EXPECT_EQ(transportFromText("playloop"), Transport::playLoop);
    // An unknown text gives nullopt, not a default state, and neither letter case nor a trailing
    // blank is forgiven.
    EXPECT_EQ(transportFromText("Record"), std::nullopt) << "matched exactly, as the automatic does";
    EXPECT_EQ(mediaFromText("mounted "), std::nullopt);
}

// ---- Record and stop --------------------------------------------------------

TEST_P(SimulatedDeckTest, RecordCommandRecordsUnderTheClipNameAfterTheDelay) {
    startDriver();
    write(5, "ZiD_Rot_2024-03-05T09-00-02");
    // 199 ms is one short of the default delay of 200 ms; the single millisecond further down
    // completes it.
    host->runFor(199);
    EXPECT_EQ(slot(3), "stopped") << "not before the delay";
    EXPECT_TRUE(driver->recordPending());
    host->runFor(1);
    EXPECT_EQ(slot(3), "record");
    EXPECT_EQ(slot(5), "ZiD_Rot_2024-03-05T09-00-02");
    EXPECT_EQ(slot(50), "1");
    // The clip and its count are out before the transport says "record".
    EXPECT_THAT(changes.all, ElementsAre(SlotChange{kDevice, offset() + 5, "ZiD_Rot_2024-03-05T09-00-02"},
                                         SlotChange{kDevice, offset() + 50, "1"},
                                         SlotChange{kDevice, offset() + 3, "record"}));
}

TEST_P(SimulatedDeckTest, RecordDelayIsConfigurable) {
    SimulatedDeckSettings settings;
    settings.recordDelayMs = 2500;
    startDriver(settings);
    write(5, "a");
    host->runFor(2499);
    EXPECT_EQ(slot(3), "stopped");
    host->runFor(1);
    EXPECT_EQ(slot(3), "record");

    write(3, "stop", true);
    // The delay can be changed on a running driver and applies to the next record command.
    driver->setRecordDelay(0);
    write(5, "b");
    // Moves no time forward, so with a delay of 0 the clip must be in place without the clock
    // advancing.
    host->runFor(0);
    EXPECT_EQ(slot(5), "b");
    EXPECT_THROW(driver->setRecordDelay(-1), std::invalid_argument);
}

TEST_P(SimulatedDeckTest, RemainingTimeCountsDownOncePerSecondWhileRecording) {
    startDriver();
    record();
    // record() ends at the moment the recording begins, so the seconds counted below run from
    // there: nothing at 999 ms, 14399 at 1000 ms, 14390 at 10000 ms.
    EXPECT_EQ(slot(14), "14400");
    host->runFor(999);
    EXPECT_EQ(slot(14), "14400");
    host->runFor(1);
    EXPECT_EQ(slot(14), "14399");
    host->runFor(9000);
    EXPECT_EQ(slot(14), "14390");
    // One change for the first second and nine for the next 9000 ms make ten; the unchanged value
    // at the start adds none.
    EXPECT_EQ(changesOf(14).size(), 10u) << "one publish per second";

    write(3, "stop", true);
    EXPECT_EQ(slot(3), "stopped");
    host->runFor(5000);
    EXPECT_EQ(slot(14), "14390") << "no countdown once stopped";
    EXPECT_EQ(driver->remaining(1), 14390);
}

TEST_P(SimulatedDeckTest, StopCommandStopsAndOtherTransportTextsAreIgnored) {
    startDriver();
    record();
    // Both texts are refused for different reasons: "Stop" differs in letter case, and "record" is
    // a state to be shown, since recording is started through slot +5.
    write(3, "Stop", true);
    write(3, "record", true);
    EXPECT_EQ(slot(3), "record") << "only \"stop\" is a command";
    write(3, "stop", true);
    EXPECT_EQ(slot(3), "stopped");
    EXPECT_EQ(slot(2), "0");
}

TEST_P(SimulatedDeckTest, StopDuringTheRecordDelayAbandonsTheStart) {
    startDriver();
    write(5, "a");
    write(3, "stop", true);
    host->runFor(1000);
    EXPECT_EQ(slot(3), "stopped");
    // A clip is counted when its recording begins, not when the command arrives, so an abandoned
    // start leaves the count at 0.
    EXPECT_EQ(slot(50), "0");
    EXPECT_FALSE(driver->recordPending());
}

TEST_P(SimulatedDeckTest, RecordWhileRecordingOrStartingIsIgnored) {
    startDriver();
    write(5, "first");
    // The name is fixed by the first command. A later one neither replaces it nor waits its turn,
    // so only one clip exists at the end.
    write(5, "second");  // still starting
    host->runFor(200);
    write(5, "third");   // recording
    host->runFor(200);
    EXPECT_EQ(slot(5), "first");
    EXPECT_EQ(slot(50), "1");
}

TEST_P(SimulatedDeckTest, WatchdogWordsAndOtherSlotsPublishNothing) {
    startDriver();
    writeAbsolute(4096, "pong");
    writeAbsolute(4096, "ping");
    write(4, "x");
    write(50, "7");
    // Slot +1 belongs to the deck: a script writing "disconnected" there does not take the link
    // down.
    write(1, "disconnected");
    host->runFor(1000);
    EXPECT_THAT(changes.all, IsEmpty());
    EXPECT_EQ(host->slotValue(kDevice, 4096), "");
}

TEST_P(SimulatedDeckTest, FullDiskStopsTheRecordingOrGoesOnToTheOtherDisk) {
    SimulatedDeckSettings settings;
    // Three seconds of record time make the disk run out at the third tick, so 3000 ms is exactly
    // enough.
    settings.disk1Seconds = 3;
    startDriver(settings);
    record();
    host->runFor(3000);
    EXPECT_EQ(slot(14), "0");
    EXPECT_EQ(slot(3), "stopped") << "no other disk: the recording ends";

    // With a second disk mounted the deck records on, as a new clip there.
    driver->setRemaining(1, 2);
    driver->setMedia(2, Media::mounted);
    driver->setRemaining(2, 100);
    // This is the second clip. It uses up the two seconds left on disk 1, and the deck then opens
    // a third clip on disk 2 without a new command, hence the count of 3 below.
    record("long");
    host->runFor(2000);
    EXPECT_EQ(slot(3), "record");
    EXPECT_EQ(slot(9), "2");
    EXPECT_EQ(slot(50), "3");
    host->runFor(1000);
    // One second after the change of disk, 100 has become 99. The countdown has moved to disk 2,
    // and disk 1 stays at 0.
    EXPECT_EQ(slot(17), "99");
    EXPECT_EQ(slot(14), "0");
}

TEST_P(SimulatedDeckTest, RecordGoesToTheOtherDiskWhenTheActiveOneCannotRecord) {
    SimulatedDeckSettings settings;
    // Disk 1 is the active one at the start, so the record command itself has to move the active
    // disk to 2 before it can record there.
    settings.disk1Media = Media::empty;
    settings.disk2Media = Media::mounted;
    settings.disk2Seconds = 600;
    startDriver(settings);
    record();
    EXPECT_EQ(slot(9), "2");
    EXPECT_EQ(slot(3), "record");
    host->runFor(1000);
    EXPECT_EQ(slot(17), "599");
}

TEST_P(SimulatedDeckTest, WithoutRecordMediaTheRecordCommandChangesNothing) {
    SimulatedDeckSettings settings;
    // Disk 2 is empty by default, so this leaves the deck with no disk to record on.
    settings.disk1Media = Media::empty;
    startDriver(settings);
    record();
    EXPECT_THAT(changes.all, IsEmpty());
    EXPECT_THAT(narration.back(), HasSubstr("no disk with record time"));
}

// ---- Faults -------------------------------------------------------------------

TEST_P(SimulatedDeckTest, DisconnectedDeckIgnoresCommandsAndShowsItsStateAgainOnReconnect) {
    startDriver();
    record();
    driver->disconnect();
    EXPECT_EQ(slot(1), "disconnected");
    // This stop is lost, not delayed: the deck still records after the link is back.
    write(3, "stop", true);
    host->runFor(5000);
    // The deck itself records on; nothing of it shows while the link is down.
    EXPECT_EQ(slot(3), "record");
    EXPECT_EQ(slot(14), "14400");
    // The deck's own count differs from the slot here: five seconds have gone by inside, while
    // slot +14 keeps the last value published before the link went down.
    EXPECT_EQ(driver->remaining(1), 14395);

    driver->reconnect();
    EXPECT_EQ(slot(1), "reconnecting");
    host->runFor(999);
    EXPECT_EQ(slot(1), "reconnecting");
    host->runFor(1);
    EXPECT_EQ(slot(1), "connected");
    // Five seconds offline and one while reconnecting make six, so 14400 becomes 14394. The
    // current value is published as the link comes up, not the values missed in between.
    EXPECT_EQ(slot(14), "14394");
    EXPECT_THAT(changesOf(1), ElementsAre("disconnected", "reconnecting", "connected"));
}

TEST_P(SimulatedDeckTest, RecordWhileDisconnectedIsLost) {
    startDriver();
    driver->disconnect();
    record();
    driver->reconnect();
    // Enough time for the reconnection and for a record delay, so a command kept for later would
    // show itself here.
    host->runFor(1000);
    EXPECT_EQ(slot(3), "stopped");
    EXPECT_EQ(slot(50), "0");
}

TEST_P(SimulatedDeckTest, ConnectionTextCountsAsUpAsTheAutomaticReadsIt) {
    const struct {
        const char* text;
        bool up;
        const char* why;
    } rows[] = {
        {"Connected", true, "the automatic lower-cases the connection text"},
        {"CONNECTED", true, "any letter case"},
        {"offline", false, "an unknown text is a failure"},
        {"connected ", false, "no trimming"},
        {"", false, "an empty text is a failure"},
    };
    startDriver();
    for (const auto& row : rows) {
        driver->setConnectionText(row.text);
        EXPECT_EQ(slot(1), row.text) << row.why;
        // The text is published unchanged, but it also decides whether the deck takes commands.
        // Only letter case is ignored: "connected " with its trailing blank counts as down.
        EXPECT_EQ(driver->linkUp(), row.up) << row.why;
        write(5, row.text);
        host->runFor(200);
        EXPECT_EQ(driver->transport() == Transport::record, row.up) << row.why;
        // Ends the recording in rows where the link is up, so each row begins from a stopped deck.
        // In the other rows the write is ignored, and there is nothing to stop.
        write(3, "stop", true);
        // Brings the link back after the rows that took it down.
        driver->setConnectionText("connected");
    }
}

TEST_P(SimulatedDeckTest, DisksEmptyMountingAndMounted) {
    startDriver();
    driver->setMedia(1, Media::mounting);
    EXPECT_EQ(slot(12), "mounting");
    EXPECT_EQ(slot(14), "0") << "no record time without a mounted disk";
    driver->setMedia(1, Media::empty);
    EXPECT_EQ(slot(12), "empty");
    // Record time can be set on an empty disk. It is kept but shown as 0 until the disk is
    // mounted, when the 700 appears.
    driver->setRemaining(1, 700);
    EXPECT_EQ(slot(14), "0");
    driver->setMedia(1, Media::mounted);
    EXPECT_EQ(slot(12), "mounted");
    EXPECT_EQ(slot(14), "700");
    driver->setMedia(2, Media::mounted);
    EXPECT_EQ(slot(15), "mounted");
    // A mounted disk may still have no record time: disk 2 starts with 0 seconds.
    EXPECT_EQ(slot(17), "0");
    driver->setRemaining(2, 30);
    EXPECT_EQ(slot(17), "30");
}

TEST_P(SimulatedDeckTest, EjectingTheDiskBeingRecordedOnStopsTheRecording) {
    startDriver();
    record();
    driver->setMedia(2, Media::mounted);
    EXPECT_EQ(slot(3), "record") << "the other disk does not matter";
    driver->setMedia(1, Media::empty);
    EXPECT_EQ(slot(3), "stopped");
    EXPECT_EQ(slot(14), "0");
}

TEST_P(SimulatedDeckTest, RemainingTimeSetToZeroWhileRecordingFillsTheDisk) {
    startDriver();
    record();
    driver->setRemaining(1, 400);
    EXPECT_EQ(slot(14), "400");
    EXPECT_EQ(slot(3), "record");
    // Setting the time to 0 ends the recording just as running down to 0 does, since no second
    // disk is there to take over.
    driver->setRemaining(1, 0);
    EXPECT_EQ(slot(3), "stopped");
    // Record time must not be negative, and disks are numbered 1 and 2 only.
    EXPECT_THROW(driver->setRemaining(1, -5), std::invalid_argument);
    EXPECT_THROW(driver->setRemaining(3, 5), std::invalid_argument);
    EXPECT_THROW(driver->setMedia(0, Media::empty), std::invalid_argument);
}

TEST_P(SimulatedDeckTest, WithoutInputVideoRecordCommandsLeaveTheDeckInPreview) {
    startDriver();
    driver->setInputVideo(false);
    EXPECT_EQ(slot(3), "preview");
    for (int retry = 0; retry < 22; ++retry) {
        write(5, "clip" + std::to_string(retry));
        // Each retry waits longer than the 200 ms delay, so every one of the 22 commands would
        // have had time to start a recording.
        host->runFor(500);
    }
    EXPECT_EQ(slot(3), "preview");
    EXPECT_THAT(changesOf(3), ElementsAre("preview")) << "staying in preview publishes nothing new";
    EXPECT_EQ(slot(50), "0");

    // Video back: still in preview, and the next record command records.
    driver->setInputVideo(true);
    // The return of the video changes nothing by itself, and none of the earlier commands is
    // carried out late.
    EXPECT_EQ(slot(3), "preview");
    record("after");
    EXPECT_EQ(slot(3), "record");
}

TEST_P(SimulatedDeckTest, LosingInputVideoEndsARecordingAndAStartUnderWay) {
    startDriver();
    record();
    driver->setInputVideo(false);
    EXPECT_EQ(slot(3), "preview");
    host->runFor(3000);
    // The recording ended in its first second, so the countdown never ticked.
    EXPECT_EQ(slot(14), "14400");

    driver->setInputVideo(true);
    write(5, "b");
    // The command for "b" is still in its delay, and the loss of video cancels it. The count stays
    // at 1, from the first recording.
    driver->setInputVideo(false);
    host->runFor(1000);
    EXPECT_EQ(slot(50), "1");
    EXPECT_FALSE(driver->recordPending());
}

TEST_P(SimulatedDeckTest, NotAnsweringIgnoresCommandsButTheDeckStillShowsItsOwnChanges) {
    startDriver();
    record();
    // Unlike a broken link, this blocks only the way in: the stop is ignored, but two seconds of
    // countdown still reach slot +14.
    driver->setAnswering(false);
    write(3, "stop", true);
    host->runFor(2000);
    EXPECT_EQ(slot(3), "record");
    EXPECT_EQ(slot(14), "14398");
    driver->setAnswering(true);
    write(3, "stop", true);
    EXPECT_EQ(slot(3), "stopped");
    driver->setAnswering(false);
    // The deck is stopped by now, so this covers the other command: a record is ignored as well.
    record();
    EXPECT_EQ(slot(3), "stopped");
}

TEST_P(SimulatedDeckTest, LosingControlTurnsTheDeviceInternalAndRegainingRepublishes) {
    startDriver();
    record();
    driver->loseControl();
    EXPECT_FALSE(host->hasDriver(kDevice));
    EXPECT_FALSE(driver->inControl());
    // As an internal device: a script's stop lands in the slot as it is.
    host->publish(kDevice, offset() + 3, "stop");
    host->publish(kDevice, 4096, "pong");
    host->runFor(3000);
    EXPECT_EQ(slot(14), "14400") << "nothing published without control";
    EXPECT_EQ(driver->remaining(1), 14397) << "the deck records on";
    changes.all.clear();

    driver->regainControl();
    EXPECT_TRUE(host->hasDriver(kDevice));
    EXPECT_EQ(slot(3), "record");
    EXPECT_EQ(slot(14), "14397");
    // The two are slot +3, where "stop" gives way to "record", and slot +14, which goes from 14400
    // to 14397.
    EXPECT_EQ(changes.all.size(), 2u) << "only what differs";
    EXPECT_EQ(host->slotValue(kDevice, 4096), "pong") << "the driver never touches the watchdog slot";
}

TEST_P(SimulatedDeckTest, FrontPanelOperation) {
    startDriver();
    EXPECT_TRUE(driver->operate(Transport::play));
    EXPECT_EQ(slot(3), "play");
    EXPECT_EQ(slot(2), "100");
    EXPECT_TRUE(driver->operate(Transport::record));
    EXPECT_EQ(slot(3), "record");
    // No script gave a clip name, so the deck makes up its own for an operator's recording.
    EXPECT_EQ(slot(5), "Clip0001");
    EXPECT_TRUE(driver->operate(Transport::rewind));
    EXPECT_EQ(slot(3), "rewind");
    EXPECT_EQ(slot(2), "-200");
    driver->setInputVideo(false);
    // The result tells the caller whether the operation took effect; faults that operate the deck
    // rely on this to report a refusal.
    EXPECT_FALSE(driver->operate(Transport::record)) << "no input video, no recording";
}

TEST_P(SimulatedDeckTest, TransportTextOfItsOwnIsPublishedAsItStands) {
    startDriver();
    driver->setTransportText("Record");
    EXPECT_EQ(slot(3), "Record");
    // "Record" matches no known state, so only the slot changes. "play" below is a known text and
    // changes the state along with it.
    EXPECT_EQ(driver->transport(), Transport::stopped);
    driver->setTransportText("play");
    EXPECT_EQ(slot(3), "play");
    EXPECT_EQ(driver->transport(), Transport::play);
}

TEST_P(SimulatedDeckTest, DestroyingTheDriverCancelsItsTasksAndLetsGoOfTheDevice) {
    startDriver();
    record();
    // This and the next lines leave both a record start and a reconnection under way, so the
    // destructor has more than one kind of task to cancel.
    write(3, "stop", true);
    write(5, "pending");
    driver->disconnect();
    driver->reconnect();
    driver.reset();
    EXPECT_FALSE(host->hasDriver(kDevice));
    EXPECT_EQ(host->nextDueMs(), std::nullopt) << "no task left behind";
    // A task that outlived the driver would run now and reach into a destroyed object.
    host->runFor(5000);
}

TEST_P(SimulatedDeckTest, SummaryNamesStateAndFaults) {
    startDriver();
    record("news");
    driver->setAnswering(false);
    driver->loseControl();
    const std::string summary = driver->summary();
    EXPECT_THAT(summary, HasSubstr("connected, record \"news\" on disk 1"));
    // Disk 1 still has its full 14400 s because no whole second has passed since the recording
    // began.
    EXPECT_THAT(summary, HasSubstr("disk 1 mounted 14400 s, disk 2 empty 0 s"));
    // The semicolon is part of the match, so a plural "clips" would not pass for a single clip.
    EXPECT_THAT(summary, HasSubstr("1 clip;"));
    EXPECT_THAT(summary, HasSubstr("not answering commands"));
    EXPECT_THAT(summary, HasSubstr("infodriver internal"));
}

TEST_F(FacilityHostTest, DriverRefusesPlacesItCannotServe) {
    // The local reference hides the fixture's member of the same name, so the checks below use the
    // host directly.
    panelhost::Host& host = makeHost();
    const struct {
        int32_t device;
        int32_t offset;
        const char* why;
    } rows[] = {
        {0, 0, "devices start at 1"},
        {101, -1, "slot 0 does not exist"},
        {101, 4046, "slot +50 would be the watchdog slot"},
        {101, 4095, "slot +1 would be the watchdog slot"},
        {101, panelhost::kLastSlot - 49, "slot +50 past the last slot"},
    };
    for (const auto& row : rows) {
        EXPECT_THROW(SimulatedDeck(host, row.device, row.offset), std::invalid_argument) << row.why;
    }
    // The nearest places that work: 4045 + 50 = 4095 ends just below the watchdog slot, 4096 + 1 =
    // 4097 begins just above it, and kLastSlot - 50 puts slot +50 on the last slot itself.
    EXPECT_NO_THROW(SimulatedDeck(host, 101, 4045));
    EXPECT_NO_THROW(SimulatedDeck(host, 101, 4096));
    EXPECT_NO_THROW(SimulatedDeck(host, 101, panelhost::kLastSlot - 50));
    SimulatedDeckSettings negative;
    negative.disk1Seconds = -1;
    EXPECT_THROW(SimulatedDeck(host, 101, 0, negative), std::invalid_argument);
}

}  // namespace
}  // namespace panelhost_test
