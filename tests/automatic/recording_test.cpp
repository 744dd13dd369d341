// Record-on-transmit: studio status changes, record requests, confirmation,
// retries, time-outs and the media and record-time warnings.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/automatic/deckcue_fixture.h"
#include "winapi_testing.h"

namespace {

const char* const recordCommand = "IW 12 'ZiD_Rot_2024-03-05T14-07-09' 5 0";
const char* const stopCommand = "IW 12 'stop' 3 1";

}  // namespace

class RecordingTest : public DeckcueTest {
protected:
    // The report that confirms a recording; the panel repeats the line
    // logged last, which after bring-up is the resolution's line.
    // The retry timer runs on to its next tick, which stops it.
    Commands recordingConfirmed(const std::string& lastLogged) const {
        return join({{"TP 'text=record' '1' 'HD_Transport'", "ET 3"}, statusReport(0, "Recording", loggedLine(lastLogged))});
    }
};

TEST_F(RecordingTest, FullTransmitCycle) {
    bringUp();
    const std::string resolved = "Composite instance name is studio1_rot";

    studio(1);
    EXPECT_EQ(commands(), (Commands{indicatorOff(0), indicatorOn(1)}));

    clearCommands();
    studio(2);
    EXPECT_EQ(commands(), (Commands{"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}));

    clearCommands();
    const std::size_t linesBefore = logLines().size();
    hyperdeck(3, "record");
    EXPECT_EQ(commands(), recordingConfirmed(resolved));
    EXPECT_EQ(logLines().size(), linesBefore) << "\"Recording\" is reported, not logged";
    clearCommands();
    tick(2);
    EXPECT_EQ(commands(), Commands{"ET 2"}) << "the retry timer's next tick stops it";

    // 2 to 3: stop now, a new clip 2000 ms later.
    clearCommands();
    studio(3);
    EXPECT_EQ(commands(), (Commands{stopCommand, "ET 6 2000", indicatorOff(2), indicatorOn(3)}));
    EXPECT_EQ(logMessages().back(), "Recording stopped");

    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_EQ(commands(), Commands{"TP 'text=stopped' '1' 'HD_Transport'"});

    winapi_advance_local_time(2000);
    clearCommands();
    tick(6);
    EXPECT_EQ(commands(), (Commands{"ET 6", "ET 3 3000", "ET 2 500", "IW 12 'ZiD_Rot_2024-03-05T14-07-11' 5 0"}));

    clearCommands();
    hyperdeck(3, "record");
    EXPECT_EQ(commands()[2], "IW 30 '0' 1 0");
    EXPECT_EQ(commands()[3], "IW 30 'Recording' 2 0");
    aSecondPasses();

    // The retry timer runs while the stop is checked.
    clearCommands();
    studio(1);
    EXPECT_EQ(commands(), (Commands{"ET 2 500", stopCommand, indicatorOff(3), indicatorOn(1)}));
    EXPECT_EQ(logMessages().back(), "Recording stopped");

    clearCommands();
    hyperdeck(3, "stopped");
    for (int t = 0; t < 6; ++t) tick(2);
    EXPECT_EQ(commands(), (Commands{"TP 'text=stopped' '1' 'HD_Transport'", "ET 2"}))
        << "obeyed, and no record command of ours may still start it: the timer stops";

    clearCommands();
    destroy();
    EXPECT_EQ(commands(), (Commands{"IU 12", "IU 20", "AS"}));
    EXPECT_EQ(logMessages().back(), "Log closed");
}

// The clip name's time in fixed widths whatever the fields, and a year of
// five digits written whole.
TEST_F(RecordingTest, TheClipNameCarriesTheClockInFixedWidths) {
    bringUp();
    struct Case {
        SYSTEMTIME time;
        const char* clip;
        const char* why;
    };
    const Case cases[] = {
        {{2024, 1, 0, 2, 3, 4, 5, 0}, "ZiD_Rot_2024-01-02T03-04-05", "every field padded"},
        {{2024, 12, 0, 31, 23, 59, 59, 999}, "ZiD_Rot_2024-12-31T23-59-59", "the largest fields"},
        {{1601, 1, 0, 1, 0, 0, 0, 1}, "ZiD_Rot_1601-01-01T00-00-00", "the first year"},
        {{10000, 1, 0, 1, 0, 0, 0, 0}, "ZiD_Rot_10000-01-01T00-00-00", "a five-digit year"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        winapi_fix_local_time(&c.time);
        studio(1);
        aSecondPasses();
        clearCommands();
        studio(2);
        const Commands sent = commands();
        EXPECT_NE(std::find(sent.begin(), sent.end(), std::string("IW 12 '") + c.clip + "' 5 0"), sent.end())
            << "sent: " << ::testing::PrintToString(sent);
    }
}

TEST_F(RecordingTest, TheNewClipWaitsForTheDeckToObeyTheStop) {
    // The deck still records when the delay ends: the new clip's command
    // follows its "stopped"; a stop that never takes is taken as lost after
    // the transport wait, and the recording that goes on is watched.
    bringUp();
    studio(2);
    hyperdeck(3, "record");
    aSecondPasses();
    studio(3);
    clearCommands();
    tick(6);
    EXPECT_EQ(commands(), (Commands{"ET 6", "ET 3 3000", "ET 2 500"})) << "no record command to a deck still recording";
    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_EQ(commands(), (Commands{"TP 'text=stopped' '1' 'HD_Transport'", "ET 3", recordCommand}));

    destroy();
    bringUp();
    studio(2);
    hyperdeck(3, "record");
    aSecondPasses();
    studio(3);
    tick(6);
    for (int t = 0; t < 6; ++t) tick(2);
    clearCommands();
    tick(2);
    EXPECT_EQ(commands(), join({{"ET 3", "ET 2"}, statusReport(0, "Recording", loggedLine("Recording stopped"))}))
        << "the stop taken as lost: the recording is this transmission's";
    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_EQ(logMessages().back(), "Recording stopped unexpectedly while on air");
}

TEST_F(RecordingTest, MediaAndRecordTimeWarnings) {
    const std::string lowTime = "WARNING - less than 12 minutes record time available";
    const std::string noMedia = "Recording requested but no record media available";
    struct Case {
        const char* disk1Media;
        const char* disk1Time;
        const char* disk2Time;
        int code;  // -1: no warning
        const char* reason;
    } cases[] = {
        {"mounted", "400", "350", 7, "750 in all warns"},
        {"mounted", "400", "351", -1, "751 in all does not"},
        {"mounted", "0", "0", 7, "nothing left at all"},
        {"empty", "400", "351", 3, "no mounted disk: no media, and no time warning"},
        {"empty", "0", "0", 3, "no media wins over little time: only status 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        hyperdeck(12, c.disk1Media);
        hyperdeck(15, "empty");
        hyperdeck(14, c.disk1Time);
        hyperdeck(17, c.disk2Time);
        tick(4);
        clearCommands();
        studio(2);
        Commands expected{"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(0), indicatorOn(2)};
        if (c.code >= 0) {
            const std::string& text = c.code == 7 ? lowTime : noMedia;
            EXPECT_EQ(logMessages().back(), text);
            expected = join({statusReport(c.code, loggedLine(text), loggedLine(text)), expected});
        }
        EXPECT_EQ(commands(), expected) << "the record command goes out in every case";
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(RecordingTest, TheLastReportStands) {
    bringUp();
    hyperdeck(14, "700");
    studio(2);  // warning 7
    clearCommands();
    hyperdeck(3, "record");
    const Commands sent = commands();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent[2], "IW 30 '0' 1 0") << "the confirmation overwrites the warning";
    EXPECT_EQ(sent[3], "IW 30 'Recording' 2 0");
}

TEST_F(RecordingTest, RecorderNotStoppedIsStoppedFirstThenStarted) {
    bringUp();
    hyperdeck(3, "play");
    clearCommands();
    studio(2);
    // The retry timer keeps the time from the request, so that a recorder
    // that never answers still ends it.
    EXPECT_EQ(commands(), (Commands{"ET 3 3000", "ET 2 500", stopCommand, indicatorOff(0), indicatorOn(2)}));
    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_EQ(commands(), (Commands{"TP 'text=stopped' '1' 'HD_Transport'", "ET 3", recordCommand}));
}

TEST_F(RecordingTest, RepeatedStoppedRetriesAtTheRetryPeriod) {
    // A recorder that answers the record command with "stopped" again has
    // refused it: the record goes again at the retry period, counted and
    // given up like the retries in preview, not at once in a loop.
    bringUp();
    studio(2);
    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_EQ(commands(), (Commands{"TP 'text=stopped' '1' 'HD_Transport'", "ET 3"}))
        << "within the period of the record command: the retries send the next";
    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_EQ(commands(), Commands{"TP 'text=stopped' '1' 'HD_Transport'"}) << "the retries already run";

    const std::string noVideo = "Unable to start recording. No input video detected";
    const std::string alarm = "TP 'statesheet=alarm_alarm' '1' 'HD_Vid_In'";
    const std::string silent = "Hyperdeck transport not responding to commands";
    for (int retry = 1; retry <= 20; ++retry) {
        clearCommands();
        tick(2);
        // Not recording 3 s after the request: said at once, not only at the give-up.
        const Commands expected = retry == 6 ? join({{recordCommand, alarm}, statusReport(5, loggedLine(silent), loggedLine(silent))})
                                             : Commands{recordCommand, alarm};
        ASSERT_EQ(commands(), expected) << "retry " << retry;
    }
    clearCommands();
    tick(2);
    EXPECT_EQ(commands(), join({{recordCommand, alarm}, statusReport(2, loggedLine(noVideo), loggedLine(noVideo))}));
    // Given up and reported, the request goes on while on air, one record
    // command each retry period, so that a deck that can record again does.
    int sent = 0;
    for (int t = 0; t < 8; ++t) {
        clearCommands();
        tick(2);
        for (const std::string& c : commands()) sent += c == recordCommand ? 1 : 0;
    }
    EXPECT_EQ(sent, 8);
    EXPECT_EQ(logMessages().back(), noVideo) << "reported once";
}

TEST_F(RecordingTest, RetriesInPreviewGiveUpOnTheTwentyFirstTick) {
    const std::string unknown = "Unable to start recording. Reason unknown. Input video detected";
    const std::string noVideo = "Unable to start recording. No input video detected";
    struct Case {
        const char* disk1Time;
        const char* disk2Time;
        int code;
        const std::string& message;
        const char* videoSheet;
        const char* reason;
    } cases[] = {
        {"1000", "0", 4, unknown, "alarm_ok", "preview with a mounted disk that has time: video is there"},
        {"0", "1000", 2, noVideo, "alarm_alarm", "the mounted disk has no time left (disk 2 is not mounted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        hyperdeck(14, c.disk1Time);
        hyperdeck(17, c.disk2Time);
        hyperdeck(3, "preview");
        clearCommands();
        studio(2);
        EXPECT_EQ(commands(), (Commands{"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(0), indicatorOn(2)}));

        const std::string videoIndicator = std::string("TP 'statesheet=") + c.videoSheet + "' '1' 'HD_Vid_In'";
        const std::string silent = "Hyperdeck transport not responding to commands";
        for (int retry = 1; retry <= 20; ++retry) {
            clearCommands();
            tick(2);
            // Not recording 3 s after the request: said at once, not only at the give-up.
            const Commands expected =
                retry == 6 ? join({{recordCommand, videoIndicator}, statusReport(5, loggedLine(silent), loggedLine(silent))})
                           : Commands{recordCommand, videoIndicator};
            ASSERT_EQ(commands(), expected) << "retry " << retry;
        }
        clearCommands();
        tick(2);
        EXPECT_EQ(commands(), join({{recordCommand, videoIndicator},
                                    statusReport(c.code, loggedLine(c.message), loggedLine(c.message))}));
        EXPECT_EQ(logMessages().back(), c.message);

        // Given up, but the last command may still start the recorder: a
        // recording that follows is confirmed over the failure.
        clearCommands();
        hyperdeck(3, "record");
        EXPECT_EQ(commands(), join({{"TP 'text=record' '1' 'HD_Transport'", "ET 3"},
                                    statusReport(0, "Recording", loggedLine(c.message))}));
        clearCommands();
        tick(2);
        EXPECT_EQ(commands(), Commands{"ET 2"}) << "no retry after the request ended";
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(RecordingTest, PreviewDuringRequestStartsRetriesAndLogs) {
    bringUp();
    studio(2);
    clearCommands();
    hyperdeck(3, "preview");
    EXPECT_EQ(commands(), (Commands{"TP 'text=preview' '1' 'HD_Transport'", "ET 3",
                                    "TP 'statesheet=alarm_ok' '1' 'HD_Vid_In'"}));
    EXPECT_EQ(logMessages().back(), "Start recording of ZiD_Rot_2024-03-05T14-07-09");
}

TEST_F(RecordingTest, TransportTimeoutReportsAndKeepsTheRequestOpen) {
    bringUp();
    studio(2);
    clearCommands();
    tick(3);
    const std::string text = "Hyperdeck transport not responding to commands";
    EXPECT_EQ(commands(), join({{"ET 3"}, statusReport(5, loggedLine(text), loggedLine(text))}));
    EXPECT_EQ(logMessages().back(), text);

    clearCommands();
    hyperdeck(3, "record");
    EXPECT_EQ(commands(), recordingConfirmed(text)) << "a late answer still confirms the request";
}

TEST_F(RecordingTest, StudioStatusTransitions) {
    struct Step {
        int status;
        Commands expected;
    };
    struct Case {
        bool processing;
        std::vector<Step> steps;
        const char* reason;
    } cases[] = {
        {true, {{3, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOn(3)}}},
         "3 as the very first value is on air: it is recorded"},
        {true, {{4, {}}, {-1, {}}}, "values outside 0 to 3 are ignored"},
        {true, {{1, {indicatorOn(1)}}, {1, {}}}, "a repeated value is no change"},
        {true, {{1, {indicatorOn(1)}}, {3, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(3)}}},
         "1 to 3 requests a recording while processing"},
        {false, {{1, {indicatorOn(1)}}, {3, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(3)}}},
         "the start-up, failed for want of the studio, is finished by its first value: 1 to 3 requests"},
        {false, {{2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOn(2)}}}, "so does 2"},
        {true, {{3, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOn(3)}}, {0, {indicatorOff(3), indicatorOn(0)}}},
         "3 to 0 does nothing more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeStandardInstances();
        answerLookups(setup_);
        create();
        if (!c.processing) tick(1);
        message("instance=studio1_rot");
        hyperdeck(3, "stopped");
        hyperdeck(12, "mounted");
        hyperdeck(14, "1000");
        tick(4);
        // Start-up needs a studio revertive; an out-of-range one counts as seen.
        revertive(setup_.studioDevice, setup_.studioOffset, "9");
        if (c.processing) tick(1);
        for (const Step& step : c.steps) {
            clearCommands();
            studio(step.status);
            EXPECT_EQ(commands(), step.expected) << "status " << step.status;
        }
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(RecordingTest, RehearseStopsWhatMayStillRecord) {
    struct Case {
        std::vector<const char*> transports;  // after the request on air
        bool stops;
        const char* reason;
    } cases[] = {
        {{"record"}, true, "the last transport text says record"},
        {{"record", "Record"}, true, "a watched recording, then a text not recognised: it may still record"},
        {{"preview", "Record"}, false, "never recorded, and no record command within the wait: nothing to stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        studio(2);
        for (const char* transport : c.transports) hyperdeck(3, transport);
        for (int t = 0; t < 22; ++t) tick(2);  // the record command's wait is over
        clearCommands();
        studio(1);
        const Commands sent = commands();
        EXPECT_EQ(std::find(sent.begin(), sent.end(), stopCommand) != sent.end(), c.stops);
        destroy();
    }
}

TEST_F(RecordingTest, HyperdeckOffsetMovesCommandsAndStatusSlots) {
    InstanceSetup setup;
    setup.hyperdeckOffset = 100;
    bringUp(setup);
    revertive(12, 3, "record");  // slot 3 itself is no longer the transport
    clearCommands();
    studio(2);
    EXPECT_EQ(commands(), (Commands{"ET 3 3000", "ET 2 500", "IW 12 'ZiD_Rot_2024-03-05T14-07-09' 105 0",
                                    indicatorOff(0), indicatorOn(2)}));
    clearCommands();
    hyperdeck(3, "record");  // slot 103
    EXPECT_EQ(commands().front(), "TP 'text=record' '1' 'HD_Transport'");
    clearCommands();
    studio(1);
    EXPECT_EQ(commands(), (Commands{"IW 12 'stop' 103 1", indicatorOff(2), indicatorOn(1)}));
}
