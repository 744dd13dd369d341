// The record request's life beyond the plain cycle: the studio leaving air
// before the recorder answers, ticks the host delivers after a stop, a new
// request after an abandoned one, a recording that stops on air, a new
// instance while recording, and a cleared failure while another stands.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/automatic/deckcue_fixture.h"
#include "tests/testkit/facility_documents.h"

namespace {

const char* const recordCommand = "IW 12 'ZiD_Rot_2024-03-05T14-07-09' 5 0";
const char* const stopCommand = "IW 12 'stop' 3 1";

std::string transportShown(const std::string& text) { return "TP 'text=" + text + "' '1' 'HD_Transport'"; }
bool contains(const Commands& commands, const std::string& text) {
    return std::find(commands.begin(), commands.end(), text) != commands.end();
}

int recordCommandsIn(const Commands& commands) {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), [](const std::string& c) {
        return c.rfind("IW 12 'ZiD_Rot_", 0) == 0;
    }));
}

}  // namespace

class RecordRequestTest : public DeckcueTest {
protected:
    // One step of a sequence: a studio status, a transport text or a tick.
    struct Step {
        enum Kind { studioStatus, transport, timerTick } kind;
        std::string value;
        Commands expected;
    };
    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            clearCommands();
            switch (step.kind) {
            case Step::studioStatus:
                studio(std::stoi(step.value));
                break;
            case Step::transport:
                hyperdeck(3, step.value);
                break;
            case Step::timerTick:
                tick(std::stoi(step.value));
                break;
            }
            EXPECT_EQ(commands(), step.expected) << "at step " << step.value;
        }
    }
    static Step studioStep(int status, Commands expected) {
        return {Step::studioStatus, std::to_string(status), std::move(expected)};
    }
    static Step transportStep(const char* text, Commands expected) { return {Step::transport, text, std::move(expected)}; }
    static Step tickStep(int timer, Commands expected) {
        return {Step::timerTick, std::to_string(timer), std::move(expected)};
    }

    // The automatic on "studio1_rot" (recorder 12, studio 20/7), with a
    // second composite "studio2_rot" (recorder 13, studio 21/7) to move to.
    void createWithTwoStudios() {
        using facility_documents::Composite;
        const Composite studio2{"studio2_rot", "hyperdeck_2", "studio2_txstat", "rot_error_flag", "rot_error_msg"};
        writeInstances(facility_documents::compositeWithMembers(facility_documents::studio1Rot()) +
                       facility_documents::compositeWithMembers(studio2));
        answerLookups(setup_);
        host.setInstance("hyperdeck_2", 13, 0);
        host.setInstance("studio2_txstat", 21, 7);
        create();
        message("instance=studio1_rot");
    }
};

TEST_F(RecordRequestTest, LeavingAirWithdrawsTheRequest) {
    struct Case {
        const char* startTransport;
        std::vector<Step> steps;
        const char* lastLog;  // null: the last line is the resolution's
        const char* reason;
    } cases[] = {
        {"stopped",
         {studioStep(2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}),
          studioStep(1, {"ET 3", indicatorOff(2), indicatorOn(1)}),
          transportStep("record", {transportShown("record"), stopCommand}),
          transportStep("stopped", {transportShown("stopped")})},
         "Recording stopped",
         "back to rehearse before the recorder answered: the recording our command starts is stopped, "
         "never confirmed"},
        {"stopped",
         {studioStep(2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}),
          transportStep("record", join({{transportShown("record"), "ET 3"},
                                        statusReport(0, "Recording", loggedLine("Composite instance name is studio1_rot"))})),
          studioStep(3, {stopCommand, "ET 6 2000", indicatorOff(2), indicatorOn(3)}),
          transportStep("stopped", {transportShown("stopped")}),
          studioStep(1, {"ET 6", indicatorOff(3), indicatorOn(1)}), tickStep(6, {})},
         "Recording stopped", "back to rehearse during the restart delay: no new clip in rehearse"},
        {"preview",
         {studioStep(2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}),
          tickStep(2, {recordCommand, "TP 'statesheet=alarm_ok' '1' 'HD_Vid_In'"}),
          studioStep(1, {"ET 3", indicatorOff(2), indicatorOn(1)}), tickStep(2, {}), tickStep(3, {})},
         nullptr, "retries in preview end with the transmission; the timer runs on while the command may start it"},
        {"play",
         {studioStep(2, {"ET 3 3000", "ET 2 500", stopCommand, indicatorOff(1), indicatorOn(2)}),
          studioStep(1, {"ET 3", "ET 2", indicatorOff(2), indicatorOn(1)}),
          transportStep("stopped", {transportShown("stopped")})},
         nullptr, "the recorder stopped as asked, but the studio is in rehearse by then: no record command"},
        {"stopped",
         {studioStep(2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}),
          studioStep(0, {indicatorOff(2), indicatorOn(0)}),
          transportStep("record", join({{transportShown("record"), "ET 3"},
                                        statusReport(0, "Recording", loggedLine("Composite instance name is studio1_rot"))}))},
         nullptr, "0 may be a lost status source: the request goes on and is confirmed"},
        {"stopped",
         {studioStep(2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}),
          transportStep("record", join({{transportShown("record"), "ET 3"},
                                        statusReport(0, "Recording", loggedLine("Composite instance name is studio1_rot"))})),
          studioStep(0, {indicatorOff(2), indicatorOn(0)}),
          studioStep(1, {stopCommand, indicatorOff(0), indicatorOn(1)})},
         "Recording stopped", "off air through 0, then rehearse: the transmission's recording stops as it would "
                              "straight from air, rather than running through the rehearsal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        hyperdeck(3, c.startTransport);
        studio(1);
        run(c.steps);
        EXPECT_EQ(logMessages().back(), c.lastLog != nullptr ? c.lastLog : "Composite instance name is studio1_rot");
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(RecordRequestTest, StaleTicksDoNothing) {
    // The host may deliver a tick that was queued before the stop arrived.
    const std::string resolved = loggedLine("Composite instance name is studio1_rot");
    struct Case {
        const char* startTransport;
        std::vector<Step> steps;
        const char* reason;
    } cases[] = {
        {"preview",
         {studioStep(2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}),
          transportStep("record", join({{transportShown("record"), "ET 3"}, statusReport(0, "Recording", resolved)})),
          tickStep(2, {"ET 2"}), tickStep(2, {}), tickStep(3, {})},
         "retry and transport ticks after the confirmation: no record command to a recording deck, no status 5"},
        {"stopped",
         {studioStep(2, {"ET 3 3000", "ET 2 500", recordCommand, indicatorOff(1), indicatorOn(2)}),
          transportStep("record", join({{transportShown("record"), "ET 3"}, statusReport(0, "Recording", resolved)})),
          tickStep(2, {"ET 2"}), studioStep(3, {stopCommand, "ET 6 2000", indicatorOff(2), indicatorOn(3)}),
          transportStep("stopped", {transportShown("stopped")}),
          tickStep(6, {"ET 6", "ET 3 3000", "ET 2 500", "IW 12 'ZiD_Rot_2024-03-05T14-07-09' 5 0"}), tickStep(6, {})},
         "a second tick of the restart delay makes no second request"},
        {"stopped", {tickStep(2, {}), tickStep(3, {}), tickStep(6, {})}, "ticks of timers never started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        hyperdeck(3, c.startTransport);
        studio(1);
        run(c.steps);
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(RecordRequestTest, EveryRequestCountsItsOwnRetries) {
    bringUp();
    hyperdeck(3, "preview");
    studio(2);
    for (int retry = 1; retry <= 21; ++retry) tick(2);  // abandoned on the 21st
    hyperdeck(3, "stopped");
    studio(1);
    studio(2);
    hyperdeck(3, "preview");
    clearCommands();
    tick(2);
    EXPECT_EQ(commands(), (Commands{recordCommand, "TP 'statesheet=alarm_ok' '1' 'HD_Vid_In'"}))
        << "the first retry of a new request retries, it does not give up";
}

TEST_F(RecordRequestTest, AStartupFinishedLateRecordsAsUsual) {
    // The start-up test failed (the instance came late); the studio's first
    // value finishes it, so a deck that plays is stopped and then records,
    // rather than stopped and left so under status 0.
    bringUpWithoutProcessing();
    hyperdeck(3, "play");
    clearCommands();
    studio(2);
    EXPECT_TRUE(contains(commands(), std::string("TP 'text=") + fixedStamp + "Startup initialisation complete.' '1' 'logger'"));
    EXPECT_TRUE(contains(commands(), stopCommand));
    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_TRUE(contains(commands(), recordCommand));
    clearCommands();
    hyperdeck(3, "record");
    EXPECT_TRUE(contains(commands(), "IW 30 'Recording' 2 0"));
}

TEST_F(RecordRequestTest, ARecordingThatStopsOnAirIsReportedAndRequestedAnew) {
    const std::string unexpected = "Recording stopped unexpectedly while on air";
    const std::string resolved = loggedLine("Composite instance name is studio1_rot");
    struct Case {
        int studioWhenStopped;
        const char* stoppedAs;
        Commands expected;
        const char* reason;
    } cases[] = {
        {2, "stopped",
         join({{transportShown("stopped")}, statusReport(8, loggedLine(unexpected), loggedLine(unexpected)),
               {"ET 3 3000", "ET 2 500", recordCommand}}),
         "the deck stopped on air (full disk, or stop at the deck): report 8 and record again at once"},
        {2, "play",
         join({{transportShown("play")}, statusReport(8, loggedLine(unexpected), loggedLine(unexpected)),
               {"ET 3 3000", "ET 2 500", stopCommand}}),
         "play pressed at the deck: stop it first, then record as usual"},
        {0, "stopped", {transportShown("stopped")}, "the status source went to 0: not on air, nothing to report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        studio(2);
        hyperdeck(3, "record");
        aSecondPasses();  // the retry timer's tick after the confirmation
        if (c.studioWhenStopped != 2) studio(c.studioWhenStopped);
        clearCommands();
        hyperdeck(3, c.stoppedAs);
        EXPECT_EQ(commands(), c.expected);
        if (c.studioWhenStopped == 2) {
            EXPECT_EQ(logMessages().back(), unexpected);
            // The new recording is confirmed as usual.
            if (std::string(c.stoppedAs) == "play") hyperdeck(3, "stopped");
            clearCommands();
            hyperdeck(3, "record");
            EXPECT_TRUE(contains(commands(), "IW 30 'Recording' 2 0"));
        }
        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(RecordRequestTest, AStopThatWasAskedForIsNoSurprise) {
    bringUp();
    studio(2);
    hyperdeck(3, "record");
    studio(3);  // stop, new clip after the delay
    clearCommands();
    hyperdeck(3, "stopped");
    EXPECT_EQ(commands(), Commands{transportShown("stopped")});
    EXPECT_EQ(logMessages().back(), "Recording stopped");
}

TEST_F(RecordRequestTest, ARecorderThatNeverRecordsIsGivenUpNotLoopedOn) {
    // After a stop on air, a driver that answers every record command with
    // "stopped" gets paced retries and a failure, not an endless exchange.
    bringUp();
    studio(2);
    hyperdeck(3, "record");
    hyperdeck(3, "stopped");  // status 8, record sent
    int sent = 0;
    for (int round = 0; round < 21; ++round) {
        clearCommands();
        hyperdeck(3, "stopped");
        tick(2);
        sent += recordCommandsIn(commands());
    }
    EXPECT_EQ(sent, 21) << "one per retry tick";
    EXPECT_EQ(logMessages().back(), "Unable to start recording. No input video detected");
    sent = 0;
    for (int round = 0; round < 20; ++round) {
        clearCommands();
        hyperdeck(3, "stopped");
        tick(2);
        sent += recordCommandsIn(commands());
    }
    EXPECT_EQ(sent, 20) << "given up and reported: still one per retry tick while on air, no more";
}

TEST_F(RecordRequestTest, ARequestTheRecorderNeverConfirmsEndsReported) {
    // Whatever the recorder answers, a request ends confirmed or reported,
    // and the reason given is what the automatic knows: one answered by
    // "stopped" and then nothing (no disk space), or by an operator's play,
    // is given up on the 21st retry tick, as in preview.
    struct Case {
        const char* startTransport;
        std::vector<const char*> answers;  // transport states after the request
        int recordCommandsOnTicks;         // record commands the 21 ticks send
        int code;
        const char* message;
        const char* reason;
    } cases[] = {
        {"play", {"stopped"}, 20, 2, "Unable to start recording. No input video detected",
         "stopped as asked, the record command sent at once, then silence: retried each tick after its period"},
        {"stopped", {"play"}, 0, 4, "Unable to start recording. Reason unknown. Recorder is in play",
         "an operator plays during the request: not fought with record commands; the reason says so"},
        {"stopped", {"forward", "rewind"}, 0, 4, "Unable to start recording. Reason unknown. Recorder is in rewind",
         "winding at the deck counts the same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        bringUp();
        hyperdeck(3, c.startTransport);
        studio(2);
        for (const char* answer : c.answers) hyperdeck(3, answer);
        int sent = 0;
        for (int t = 1; t <= 21; ++t) {
            clearCommands();
            tick(2);
            sent += recordCommandsIn(commands());
        }
        EXPECT_EQ(sent, c.recordCommandsOnTicks);
        EXPECT_EQ(logMessages().back(), c.message);
        EXPECT_TRUE(contains(commands(), "IW 30 '" + std::to_string(c.code) + "' 1 0"));
        destroy();
    }
}

TEST_F(RecordRequestTest, ANewInstanceEndsTheRequestAndActsOnTheNewStudio) {
    createWithTwoStudios();
    hyperdeck(3, "stopped");
    hyperdeck(12, "mounted");
    hyperdeck(14, "1000");
    studio(0);
    tick(4);
    tick(1);

    studio(2);
    hyperdeck(3, "record");
    aSecondPasses();
    clearCommands();
    message("instance=studio2_rot");
    const Commands sent = commands();
    const auto at = [&sent](const std::string& text) { return std::find(sent.begin(), sent.end(), text) - sent.begin(); };
    ASSERT_TRUE(contains(sent, stopCommand)) << "the recording started on the old recorder is stopped";
    EXPECT_LT(at(stopCommand), at("IU 12"));
    EXPECT_TRUE(std::find(logMessages().begin(), logMessages().end(), "Recording stopped") != logMessages().end());

    // The new studio is already at 2, as the old one was: it is acted on.
    revertive(13, 3, "stopped");
    clearCommands();
    revertive(21, 7, "2");
    EXPECT_EQ(commands(), (Commands{"ET 3 3000", "ET 2 500", "IW 13 'ZiD_Rot_2024-03-05T14-07-09' 5 0", indicatorOff(2),
                                    indicatorOn(2)}));
}

TEST_F(RecordRequestTest, RetriesForTheOldRecorderEndWithTheInstance) {
    createWithTwoStudios();
    hyperdeck(3, "preview");
    studio(2);
    clearCommands();
    message("instance=studio2_rot");
    const Commands sent = commands();
    EXPECT_TRUE(contains(sent, "ET 3"));
    EXPECT_TRUE(contains(sent, stopCommand)) << "the last record command may still start the old recorder";
    clearCommands();
    tick(2);
    tick(3);
    EXPECT_EQ(commands(), Commands{"ET 2"}) << "no record command reaches the new recorder from the old request";
}

TEST_F(RecordRequestTest, ClearingOneFailureShowsTheOneThatStands) {
    const std::string commsFailure = "HyperDeck comms failure. Status is disconnected";
    const std::string internal = "Hdk Infodriver INTERNAL. Hyperdeck driver fail?";
    const std::string external = "HyperDeck Infodriver is external, HyperDeck driver controlling Infodriver. Status OK";

    // The watchdog clears while the deck is still disconnected.
    bringUp();
    hyperdeck(1, "disconnected");
    tick(5);
    hyperdeck(4096, "pong");
    tick(5);
    clearCommands();
    tick(5);  // a silent period: the infodriver failure clears
    EXPECT_EQ(commands(), join({statusReport(1, loggedLine(commsFailure), loggedLine(commsFailure)),
                                {"IP 12 1 17", "IW 12 'pong' 4096 0"}}));
    const std::vector<std::string> lines = logMessages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], external);
    EXPECT_EQ(lines.back(), commsFailure);

    // The deck comes back while the infodriver failure stands.
    destroy();
    host.expectAllRepliesHandedBack();
    bringUp();
    tick(5);
    hyperdeck(4096, "pong");
    hyperdeck(1, "disconnected");
    hyperdeck(4096, "x");
    clearCommands();
    hyperdeck(1, "connected");
    EXPECT_EQ(commands(), join({{"TP 'text=OK' '1' 'HD_Comms'", "TP 'statesheet=alarm_ok' '1' 'HD_Comms'"},
                                statusReport(6, loggedLine(internal), loggedLine(internal)), {"IP 12 1 17"}}));
    EXPECT_EQ(logMessages()[logMessages().size() - 2], "HyperDeck comms OK");
}
