// The invariant checker over crafted sequences of what a host tells its
// observers about one automatic: for each invariant, sequences that break
// it and close ones that must not, each with its reason.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/soak/invariants.h"
#include "tests/testkit/scratch.h"

namespace panelhost::soak {
namespace {

constexpr ScriptId script = 1;
constexpr int32_t recorderDevice = 1001;
constexpr int32_t transportSlot = 3;

class FakeRecorder final : public RecorderState {
public:
    bool recording() const override { return records; }
    bool takesCommands() const override { return takes; }
    bool reportsChanges() const override { return reports; }
    bool records = false;
    bool takes = true;
    bool reports = true;
};

// One automatic as its host would show it to the checker, checked after
// every step as a soak checks after every moment.
class Automatic {
public:
    explicit Automatic(const std::string& logPath = "", bool startedUp = true) : checker_(clock_, 7) {
        WatchedAutomatic watched;
        watched.name = "studio1_rot";
        watched.recorderDevice = recorderDevice;
        watched.recorderOffset = 0;
        watched.studio = SlotPlace{201, 10};
        watched.errorFlag = SlotPlace{3001, 1};
        watched.errorMessage = SlotPlace{3001, 2};
        watched.recorder = &recorder;
        checker_.bind(checker_.watch(watched), script);
        if (!logPath.empty()) checker_.watchLog(logPath);
        // Given its instance and started up, as every soak's automatic is.
        report("0", "");
        checker_.onPanelChanged(script, "1", "logger", "text",
                                startedUp ? "05/03/2024 09:00:02.000 Startup initialisation complete."
                                          : "Startup initialisation failure");
        transport("stopped");
        studio("0");
    }

    void studio(const std::string& value) {
        checker_.onSlotChanged(201, 10, value);
        checker_.onRevertive(script, 201, 10, value);
        checker_.check();
    }
    // The recorder's transport as published and delivered; "record" and
    // anything else also set whether the recorder records.
    void transport(const std::string& value) {
        recorder.records = value == "record";
        checker_.onSlotChanged(recorderDevice, transportSlot, value);
        checker_.onRevertive(script, recorderDevice, transportSlot, value);
        checker_.check();
    }
    void report(const std::string& flag, const std::string& message) {
        checker_.onSlotChanged(3001, 1, flag);
        checker_.onSlotChanged(3001, 2, message);
        checker_.check();
    }
    void stop() { checker_.onCommand(script, "IW 1001 'stop' 3 1", 0); }
    void record() { checker_.onCommand(script, "IW 1001 'ZiD_Rot_2024-03-05T09-00-05' 5 0", 0); }
    void tick(int32_t timer) {
        checker_.onTimerTick(script, timer);
        checker_.check();
    }
    void hostError(const std::string& text) { checker_.onHostError(script, text); }
    void operatorRecorded() { checker_.operatorRecorded(0); }
    // Moves the facility time on and checks, as a soak does after each moment.
    void at(int64_t ms) {
        clock_.advanceTo(ms);
        checker_.check();
    }

    const std::optional<Breach>& breach() const { return checker_.breach(); }
    const InvariantChecker& checker() const { return checker_; }

    FakeRecorder recorder;

private:
    VirtualClock clock_;
    InvariantChecker checker_;
};

struct Case {
    const char* why;
    std::function<void(Automatic&)> steps;
    std::optional<Invariant> breaks;  // nullopt: nothing may break
    int64_t atMs = -1;                // when it breaks, when it must (-1: not checked)
    bool startedUp = true;            // the automatic's start-up test passed
};

void runCases(const std::vector<Case>& cases, const std::string& logPath = "") {
    for (const Case& c : cases) {
        Automatic automatic(logPath, c.startedUp);
        c.steps(automatic);
        const std::optional<Breach>& breach = automatic.breach();
        if (!c.breaks) {
            EXPECT_FALSE(breach) << c.why << ": " << (breach ? breach->message : "");
            continue;
        }
        if (!breach) {
            ADD_FAILURE() << c.why << ": nothing broke";
            continue;
        }
        EXPECT_EQ(breach->invariant, *c.breaks) << c.why << ": " << breach->message;
        if (c.atMs >= 0) {
            EXPECT_EQ(breach->atMs, c.atMs) << c.why << ": " << breach->message;
        }
    }
}

TEST(InvariantChecker, HostContract) {
    runCases({
        {"a host error about the automatic breaks the contract",
         [](Automatic& a) {
             a.at(1000);
             a.hostError("script 1 (deckcue.so): unknown command \"XX\"");
             a.at(1001);
         },
         Invariant::hostContract, 1000},
        {"a day of commands and reports without a host error keeps it",
         [](Automatic& a) {
             a.studio("2");
             a.record();
             a.transport("record");
             a.report("0", "Recording");
             a.at(60000);
         },
         std::nullopt},
    });
}

TEST(InvariantChecker, EveryRecordRequestEnds) {
    runCases({
        {"a request nobody answers or reports breaks 10.5 s after it, not before",
         [](Automatic& a) {
             a.at(5000);
             a.studio("2");
             a.record();
             a.at(15500);
             ASSERT_FALSE(a.breach()) << "at the bound itself";
             a.at(15501);
         },
         Invariant::requestEnds, 15501},
        {"a transport that never answers is reported with 5 after 3 s: ended",
         [](Automatic& a) {
             a.studio("2");
             a.at(3000);
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(60000);
         },
         std::nullopt},
        {"retries given up on the 21st tick, 10.5 s after the preview, end it with 4",
         [](Automatic& a) {
             a.transport("preview");
             a.studio("2");
             a.at(10500);
             a.report("4", "05/03/2024 09:00:10.500 Unable to start recording. Reason unknown. Input video detected\n");
             a.at(60000);
         },
         std::nullopt},
        {"a preview later in the request starts the retries anew: 10.5 s from it",
         [](Automatic& a) {
             a.studio("2");
             a.at(5000);
             a.transport("preview");
             a.at(15500);
             ASSERT_FALSE(a.breach()) << "10.5 s from the request, but only 10.5 s from the preview later";
             a.at(15501);
         },
         Invariant::requestEnds, 15501},
        {"a request withdrawn by a rehearsal owes nothing",
         [](Automatic& a) {
             a.studio("2");
             a.at(1000);
             a.studio("1");
             a.at(60000);
         },
         std::nullopt},
        {"a recorder already recording is watched, nothing asked for",
         [](Automatic& a) {
             a.transport("record");
             a.studio("2");
             a.at(60000);
         },
         std::nullopt},
        {"after a failed start-up test the automatic neither retries nor reports",
         [](Automatic& a) {
             a.studio("2");
             a.record();
             a.at(60000);
         },
         std::nullopt, -1, false},
        {"a recorder whose changes do not reach the automatic: counted from when they do again",
         [](Automatic& a) {
             a.studio("2");
             a.record();
             a.recorder.reports = false;
             a.at(30000);
             a.recorder.reports = true;  // the soak checks after the step that brings it back
             a.at(30000);
             a.at(40500);
             ASSERT_FALSE(a.breach());
             a.at(40501);
         },
         Invariant::requestEnds, 40501},
        {"a record command written while the recorder took no commands was lost: not the automatic's",
         [](Automatic& a) {
             a.recorder.takes = false;
             a.studio("2");
             a.record();
             a.recorder.takes = true;
             a.at(60000);
         },
         std::nullopt},
        {"a new clip (2 to 3) asks again when the restart delay ticks",
         [](Automatic& a) {
             a.studio("2");
             a.record();
             a.transport("record");
             a.report("0", "Recording");
             a.at(10000);
             a.studio("3");
             a.stop();
             a.transport("stopped");
             a.at(12000);
             a.tick(6);
             a.record();
             a.at(22500);
             ASSERT_FALSE(a.breach());
             a.at(22501);
         },
         Invariant::requestEnds, 22501},
        {"a recording stopped on air (8) is asked for again at once",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.at(5000);
             a.transport("stopped");
             a.report("8", "05/03/2024 09:00:05.000 Recording stopped unexpectedly while on air\n");
             a.at(15501);
         },
         Invariant::requestEnds, 15501},
    });
}

TEST(InvariantChecker, NoRecordingThroughARehearsal) {
    runCases({
        {"a recording the automatic is told of and does not stop breaks 3 s into the rehearsal",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.at(10000);
             a.studio("1");
             a.at(13000);
             ASSERT_FALSE(a.breach());
             a.at(13001);
         },
         Invariant::rehearsalRecording, 13001},
        {"stopped on the way into the rehearsal",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.at(10000);
             a.studio("1");
             a.stop();
             a.transport("stopped");
             a.at(60000);
         },
         std::nullopt},
        {"an operator's recording in a rehearsal is the operator's",
         [](Automatic& a) {
             a.studio("1");
             a.at(10000);
             a.transport("record");
             a.operatorRecorded();
             a.at(60000);
         },
         std::nullopt},
        {"told something else than record on the way in, the automatic cannot know it",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.transport("jog");
             a.recorder.records = true;  // the text is the driver's; the deck records on
             a.at(10000);
             a.studio("1");
             a.at(11000);
             a.transport("record");
             a.at(60000);
         },
         std::nullopt},
        {"a stop sent while the recorder took no commands is lost",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.recorder.takes = false;
             a.studio("1");
             a.stop();
             a.at(1000);
             a.recorder.takes = true;
             a.at(60000);
         },
         std::nullopt},
        {"a recording left on through off (0) is still to be stopped in the rehearsal that follows",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.at(10000);
             a.studio("0");
             a.at(20000);
             a.studio("1");
             a.at(23001);
         },
         Invariant::rehearsalRecording, 23001},
    });
}

TEST(InvariantChecker, NoStaleRecordingFlagOnAir) {
    runCases({
        {"a recording that stops on air unreported leaves the flag saying Recording: breaks after 3 s",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.at(10000);
             a.transport("stopped");
             a.at(13001);
         },
         Invariant::staleRecording, 13001},
        {"reported with 8 at once, and the new request reported in turn",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.at(10000);
             a.transport("stopped");
             a.report("8", "05/03/2024 09:00:10.000 Recording stopped unexpectedly while on air\n");
             a.at(13000);
             a.report("5", "05/03/2024 09:00:13.000 Hyperdeck transport not responding to commands\n");
             a.at(60000);
         },
         std::nullopt},
        {"the restart delay of a new clip and the request after it may keep the old flag",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.at(10000);
             a.studio("3");
             a.stop();
             a.transport("stopped");
             a.at(12000);
             a.tick(6);
             a.record();
             a.at(12200);
             a.transport("record");
             a.report("0", "Recording");
             a.at(60000);
         },
         std::nullopt},
        {"a recorder whose changes do not reach the automatic cannot be seen to stop",
         [](Automatic& a) {
             a.studio("2");
             a.transport("record");
             a.report("0", "Recording");
             a.recorder.reports = false;
             a.recorder.records = false;
             a.at(60000);
         },
         std::nullopt},
    });
}

TEST(InvariantChecker, EveryReportedLineIsLoggedOnceInOrder) {
    scratch::Folder folder;
    const std::string log = folder / "Deckcue.log";
    ASSERT_TRUE(folder.write("Deckcue.log", "05/03/2024 08:59:00.000 Log opened\n"));
    auto append = [log](const std::string& line) { std::ofstream(log, std::ios::app) << line << '\n'; };
    const std::string a = "05/03/2024 09:00:10.000 Recording requested but no record media available";
    const std::string b = "05/03/2024 09:00:13.000 Hyperdeck transport not responding to commands";
    runCases(
        {
            {"logged, then reported, with a line of its own between",
             [&](Automatic& automatic) {
                 append("05/03/2024 09:00:09.000 Start recording of ZiD_Rot_2024-03-05T09-00-09");
                 append(a);
                 automatic.report("3", a + "\n");
                 automatic.at(10000);
                 append(b);
                 automatic.report("5", b + "\n");
                 automatic.at(13000);
             },
             std::nullopt},
            {"reported but never logged",
             [&](Automatic& automatic) {
                 automatic.report("3", a + "\n");
                 automatic.at(10000);
             },
             Invariant::reportedLinesLogged, 0},
            {"logged twice",
             [&](Automatic& automatic) {
                 append(a);
                 append(a);
                 automatic.report("3", a + "\n");
                 automatic.at(10000);
             },
             Invariant::reportedLinesLogged, 0},
            {"logged the other way round",
             [&](Automatic& automatic) {
                 append(b);
                 append(a);
                 automatic.report("3", a + "\n");
                 automatic.report("5", b + "\n");
                 automatic.at(13000);
             },
             Invariant::reportedLinesLogged, 0},
            {"a message that is no log line (no line end) is not looked for",
             [&](Automatic& automatic) {
                 automatic.report("0", "Infodriver issue cleared");
                 automatic.at(1000);
             },
             std::nullopt},
        },
        log);
}

TEST(InvariantChecker, SaysWhoWhatWhenAndTheSeed) {
    Automatic automatic;
    automatic.studio("2");
    automatic.at(10501);
    ASSERT_TRUE(automatic.breach());
    const std::string& message = automatic.breach()->message;
    for (const char* part : {"[studio1_rot]", "every record request ends", "10.501s", "05/03/2024 09:00:10.501",
                             "seed 7"}) {
        EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
    EXPECT_EQ(automatic.checker().nextDeadlineMs(), std::nullopt) << "a breach is said once";
    EXPECT_EQ(automatic.checker().counts().requests, 1u);
}

}  // namespace
}  // namespace panelhost::soak
