// The two promises of a record-off-transmission automatic, through the
// sequences that once broke them: the link lost and back, studio flicks
// faster than the deck or the restart delay, instance changes, failures
// that clear while another stands, decks that keep stopping, and texts the
// automatic does not know.
//   (a) nothing it sends keeps a deck recording off air;
//   (b) its error flag never says 0 while on air with nothing recording,
//       nor while another failure stands.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/automatic/deckcue_fixture.h"
#include "tests/testkit/facility_documents.h"

namespace {

const char* const recordCommand = "IW 12 'ZiD_Rot_2024-03-05T14-07-09' 5 0";
const char* const stopCommand = "IW 12 'stop' 3 1";

bool contains(const Commands& commands, const std::string& text) {
    return std::find(commands.begin(), commands.end(), text) != commands.end();
}

int count(const Commands& commands, const std::string& text) {
    return static_cast<int>(std::count(commands.begin(), commands.end(), text));
}

}  // namespace

class PromisesTest : public DeckcueTest {
protected:
    // The codes written to the error flag (device 30, slot 1), in order.
    std::vector<std::string> flagsIn(const Commands& commands) const {
        std::vector<std::string> flags;
        for (const std::string& c : commands) {
            if (c.rfind("IW 30 '", 0) == 0 && c.size() > 7 && c.compare(c.size() - 5, 5, "' 1 0") == 0) {
                flags.push_back(c.substr(7, c.size() - 12));
            }
        }
        return flags;
    }
    void retryTicks(int n) {
        for (int i = 0; i < n; ++i) tick(2);
    }
    void note(const Commands& commands) {
        const std::vector<std::string> flags = flagsIn(commands);
        if (!flags.empty()) lastFlag_ = flags.back();
    }
    // Every command of `steps`, and the flag last written.
    template <typename Steps>
    Commands run(Steps steps) {
        clearCommands();
        steps();
        const Commands all = commands();
        note(all);
        return all;
    }

    // Recording on air at 2, confirmed, the retry timer's tick gone by.
    void recordingOnAir() {
        bringUp();
        studio(2);
        hyperdeck(3, "record");
        aSecondPasses();
        note(commands());
    }

    // The automatic on "studio1_rot" (recorder 12, studio 20/7) with a
    // second composite to move to: on recorder 13 and studio 21/7, or, with
    // `sameRecorder`, on recorder 12 too and studio 21/7.
    void createWithTwoStudios(bool sameRecorder) {
        using facility_documents::Composite;
        const Composite studio2{"studio2_rot", sameRecorder ? "hyperdeck_1" : "hyperdeck_2", "studio2_txstat",
                                "rot_error_flag", "rot_error_msg"};
        std::string members = facility_documents::compositeElement(studio2) +
                              facility_documents::memberElement("studio2_txstat");
        if (!sameRecorder) members += facility_documents::memberElement("hyperdeck_2");
        writeInstances(facility_documents::compositeWithMembers(facility_documents::studio1Rot()) + members);
        answerLookups(setup_);
        host.setInstance("hyperdeck_2", 13, 0);
        host.setInstance("studio2_txstat", 21, 7);
        create();
        givenAndHeard();
        studio(0);
        tick(1);
    }

    // Given studio1_rot, a connected, stopped recorder with a disk heard and
    // its media check done; the start-up test not yet run.
    void givenAndHeard() {
        message("instance=studio1_rot");
        hyperdeck(1, "connected");
        hyperdeck(3, "stopped");
        hyperdeck(12, "mounted");
        hyperdeck(14, "1000");
        tick(4);
    }

    // The last code written to the error flag by the steps run().
    std::string lastFlag_ = "0";
};

TEST_F(PromisesTest, TheLinkBackOnAirRecordsWhatTheLossKeptFromStarting) {
    // A deck reboot at the top of a show: the record command goes nowhere.
    bringUp();
    run([&] { hyperdeck(1, "disconnected"); });
    EXPECT_EQ(lastFlag_, "1");
    run([&] { studio(2); });
    retryTicks(6);
    run([&] { tick(3); });
    EXPECT_NE(lastFlag_, "0");
    const Commands back = run([&] { hyperdeck(1, "connected"); });
    EXPECT_TRUE(contains(back, "IP 12 1 17")) << "the deck's state asked for";
    EXPECT_TRUE(contains(back, recordCommand)) << "the request made again: the deck reports stopped";
    EXPECT_EQ(lastFlag_, "5") << "the transport failure still stands: not 0 while nothing records";
    run([&] { hyperdeck(3, "record"); });
    EXPECT_EQ(lastFlag_, "0");
}

TEST_F(PromisesTest, AStopThatWentNowhereIsSentAgainWhenTheDeckIsSeenRecording) {
    recordingOnAir();
    run([&] { hyperdeck(1, "disconnected"); });
    EXPECT_TRUE(contains(run([&] { studio(1); }), stopCommand));
    retryTicks(10);
    run([&] { hyperdeck(1, "connected"); });
    // The poll's answer: the deck still records the transmission's clip.
    EXPECT_TRUE(contains(run([&] { hyperdeck(3, "record"); }), stopCommand));
    run([&] { hyperdeck(3, "stopped"); });
    retryTicks(22);
    EXPECT_FALSE(contains(run([&] { hyperdeck(3, "record"); }), stopCommand))
        << "obeyed and past the wait: a later recording is the operator's";
}

TEST_F(PromisesTest, FlicksEndWhatTheyShouldAndNothingMore) {
    struct Case {
        const char* reason;
        std::function<void()> steps;
        bool recordAtTheEnd;       // a record command in the last step
        bool stopAtTheEnd;         // a stop command in the last step
        const char* flagAfter;     // null: not looked at
        const char* notLoggedLast; // null: not looked at
    };
    const Case cases[] = {
        {"2, 3, 0, 1 within the restart delay: the restart is withdrawn with the transmission",
         [this] {
             recordingOnAir();
             studio(3);
             hyperdeck(3, "stopped");
             studio(0);
             studio(1);
             clearCommands();
             tick(6);
         },
         false, false, nullptr, nullptr},
        {"2, 1, 2 faster than the deck: its answer to our stop is no unexpected stop",
         [this] {
             recordingOnAir();
             studio(1);
             studio(2);
             retryTicks(2);
             clearCommands();
             hyperdeck(3, "stopped");
         },
         true, false, nullptr, "Recording stopped unexpectedly while on air"},
        {"rehearse before the deck answers, then a driver republishing stopped: a late start is still stopped",
         [this] {
             bringUp();
             studio(2);
             studio(1);
             hyperdeck(3, "stopped");
             retryTicks(2);
             clearCommands();
             hyperdeck(3, "record");
         },
         false, true, nullptr, nullptr},
        {"rehearse before the deck answers, and the wait over: an operator's recording is left alone",
         [this] {
             bringUp();
             studio(2);
             studio(1);
             retryTicks(22);
             clearCommands();
             hyperdeck(3, "record");
         },
         false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        c.steps();
        const Commands last = commands();
        EXPECT_EQ(contains(last, recordCommand) || count(last, "IW 12 'ZiD_Rot_2024-03-05T14-07-11' 5 0") > 0,
                  c.recordAtTheEnd);
        EXPECT_EQ(contains(last, stopCommand), c.stopAtTheEnd);
        if (c.notLoggedLast != nullptr) {
            EXPECT_NE(logMessages().back(), c.notLoggedLast);
        }
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(PromisesTest, ClearingAnotherFailureShowsTheStandingRecordFailure) {
    struct Case {
        const char* reason;
        std::function<void()> raiseAndClear;
    };
    const Case cases[] = {
        {"the watchdog clears", [this] {
             tick(5);
             hyperdeck(4096, "pong");  // echoed: internal
             tick(5);                  // answered period
             tick(5);                  // a silent one: cleared
         }},
        {"the link comes back", [this] {
             hyperdeck(1, "disconnected");
             hyperdeck(1, "connected");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        hyperdeck(3, "preview");
        studio(2);
        retryTicks(21);  // stuck in preview: given up with 4
        clearCommands();
        c.raiseAndClear();
        const std::vector<std::string> flags = flagsIn(commands());
        ASSERT_FALSE(flags.empty());
        EXPECT_EQ(flags.back(), "4") << "nothing records: the record failure is what stands";
        EXPECT_EQ(count(commands(), "IW 30 '0' 1 0"), 0);
        destroy();
    }
}

TEST_F(PromisesTest, ARecordingOnAirAfterTheGiveUpIsConfirmed) {
    bringUp();
    hyperdeck(3, "preview");
    studio(2);
    retryTicks(21);
    retryTicks(10);
    hyperdeck(3, "preview");  // a driver repeating itself ends nothing
    clearCommands();
    hyperdeck(3, "record");
    EXPECT_TRUE(contains(commands(), "IW 30 '0' 1 0")) << "4 does not stand over a live recording";
    EXPECT_TRUE(contains(commands(), "IW 30 'Recording' 2 0"));
}

TEST_F(PromisesTest, ADeckThatKeepsStoppingIsPacedAndLeftWithEightStanding) {
    recordingOnAir();
    int records = 0;
    int unexpected = 0;
    for (int cycle = 0; cycle < 60; ++cycle) {
        // Stops 200 ms after each start; many notifications between ticks.
        clearCommands();
        for (int burst = 0; burst < 50; ++burst) {
            hyperdeck(3, "stopped");
            hyperdeck(3, "record");
        }
        hyperdeck(3, "stopped");
        tick(2);
        records += count(commands(), recordCommand);
        unexpected += count(flagsIn(commands()), "8");
    }
    EXPECT_LE(records, 61) << "one at the first stop, then at most one a retry tick";
    EXPECT_EQ(unexpected, 20) << "reported up to the retry limit, then 8 stands";
    EXPECT_EQ(logMessages().back(), "Recording stopped unexpectedly while on air");
}

TEST_F(PromisesTest, AnUnknownTransportTextOverARecordingCountsAsNotRecordingAfterTheWait) {
    recordingOnAir();
    clearCommands();
    hyperdeck(3, "offline");
    EXPECT_TRUE(contains(commands(), "ET 3 3000")) << "the transport wait starts";
    clearCommands();
    tick(3);
    EXPECT_TRUE(contains(commands(), "IW 30 '8' 1 0"));
    EXPECT_TRUE(contains(commands(), recordCommand)) << "a record command, not a stop that would end a hidden recording";

    // A recognised state within the wait ends i
    destroy();
    recordingOnAir();
    hyperdeck(3, "");
    hyperdeck(3, "record");
    clearCommands();
    tick(3);
    EXPECT_EQ(commands(), Commands{}) << "the wait ended with the recognised state: a stale tick";
}

TEST_F(PromisesTest, ANewInstanceOnTheSameRecorderKeepsTheRecording) {
    createWithTwoStudios(true);
    studio(2);
    hyperdeck(3, "record");
    aSecondPasses();
    clearCommands();
    message("instance=studio2_rot");
    EXPECT_FALSE(contains(commands(), stopCommand));
    EXPECT_FALSE(contains(commands(), "ET 5 30000")) << "the watchdog keeps its pace on the same recorder";
    clearCommands();
    revertive(21, 7, "2");
    EXPECT_FALSE(contains(commands(), recordCommand)) << "no new clip: the recording goes on";
    EXPECT_EQ(count(flagsIn(commands()), "8"), 0);
    clearCommands();
    revertive(21, 7, "1");
    EXPECT_TRUE(contains(commands(), stopCommand)) << "the new studio's rehearsal ends the transmission";
}

TEST_F(PromisesTest, ANewInstanceStopsWhatARecordCommandMayStillStartOnTheOldRecorder) {
    createWithTwoStudios(false);
    studio(2);  // the record command is on its way to recorder 12
    clearCommands();
    message("instance=studio2_rot");
    EXPECT_TRUE(contains(commands(), stopCommand));
}

TEST_F(PromisesTest, ANewInstanceOnADisconnectedRecorderReportsIt) {
    createWithTwoStudios(false);
    hyperdeck(1, "offline");
    message("instance=studio2_rot");
    clearCommands();
    revertive(13, 1, "offline");
    const std::vector<std::string> flags = flagsIn(commands());
    ASSERT_FALSE(flags.empty()) << "the new recorder's first connection text is taken as it stands";
    EXPECT_EQ(flags.back(), "1");
}

TEST_F(PromisesTest, ALowTimeWarningDoesNotHideAStandingFailure) {
    recordingOnAir();
    hyperdeck(14, "600");
    clearCommands();
    hyperdeck(3, "stopped");  // stopped on air; the new request warns of little time
    const std::vector<std::string> flags = flagsIn(commands());
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.back(), "8") << "the warning is logged, the failure still shown";
    EXPECT_EQ(logMessages().back(), "WARNING - less than 12 minutes record time available");
}

TEST_F(PromisesTest, TheStopBeforeARecordingIsRepeatedWhileTheDeckStillPlays) {
    bringUp();
    hyperdeck(3, "play");
    clearCommands();
    studio(2);
    EXPECT_TRUE(contains(commands(), stopCommand));
    // The stop went nowhere (the driver had lost its infodriver, say): the
    // deck still plays at the next ticks.
    clearCommands();
    retryTicks(2);
    EXPECT_EQ(count(commands(), stopCommand), 2);
    hyperdeck(3, "stopped");
    clearCommands();
    hyperdeck(3, "play");  // now an operator plays during the request
    retryTicks(2);
    EXPECT_EQ(count(commands(), stopCommand), 0) << "not fought";
}

TEST_F(PromisesTest, AConnectionFailureBeforeTheStartupTestIsReportedWhenItPasses) {
    writeStandardInstances();
    answerLookups(setup_);
    create();
    message("instance=studio1_rot");
    hyperdeck(1, "offline");  // absorbed: processing is not yet decided
    hyperdeck(3, "stopped");
    studio(0);
    clearCommands();
    tick(1);
    EXPECT_TRUE(contains(commands(), "IP 12 1 1")) << "the connection asked again";
    clearCommands();
    hyperdeck(1, "offline");  // the poll's answer: a text not recognised is a failure too
    const std::vector<std::string> flags = flagsIn(commands());
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.back(), "1") << "not 0 over a link that is down";
}

TEST_F(PromisesTest, AStudioOnAirAtThreeBeforeTheStartupTestIsRecordedAtOnce) {
    writeStandardInstances();
    answerLookups(setup_);
    create();
    givenAndHeard();
    clearCommands();
    studio(3);  // before the start-up test: on air all the same, as 2 is
    EXPECT_TRUE(contains(commands(), recordCommand));
    clearCommands();
    tick(1);
    EXPECT_FALSE(contains(commands(), recordCommand)) << "the start-up asks nothing more of an open request";
}
