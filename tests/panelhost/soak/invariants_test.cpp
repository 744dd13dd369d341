// The promise checker over crafted sequences of what a host tells its
// observers about one automatic and what its recorder really does: for
// each promise, sequences that break it and close ones that must not, each
// with its reason. No automatic runs here: the sequences are what the
// facility sees, so these hold for any automatic.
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
constexpr int32_t errorDevice = 3001;

// How the checker is told of changes: every automatic read at each check;
// only those something happened to, told by the caller after its own
// changes of the recorder; or told by the recorder itself.
enum class Reading { everything, callerTells, recorderTells };

// The recorder as it really is; every field a fault or the deck can change.
class FakeRecorder final : public RecorderState {
public:
    explicit FakeRecorder(bool tells) : tells_(tells) {}
    bool onChange(std::function<void()> changed) const override {
        if (tells_) changed_ = std::move(changed);
        return tells_;
    }
    void changed() const {
        if (changed_) changed_();
    }
    bool recording() const override { return records; }
    bool linkUp() const override { return link; }
    bool inControl() const override { return control; }
    bool takesCommands() const override { return obeys && link && control && answering; }
    bool canRecord() const override { return media && video; }
    int64_t startDelayMs() const override { return startDelay; }
    bool records = false;
    bool link = true;
    bool control = true;
    bool answering = true;
    bool obeys = true;  // false: a recorder whose state comes from elsewhere
    bool media = true;
    bool video = true;
    int64_t startDelay = 200;

private:
    bool tells_;
    mutable std::function<void()> changed_;
};

// One automatic as its host would show it to the checker, checked after
// every step as a soak checks after every moment, and on time's way at
// every deadline the checker names, as a soak stops there.
class Automatic {
public:
    explicit Automatic(Reading reading = Reading::everything, const InvariantBounds& bounds = {},
                       const std::string& logPath = "", bool given = true)
        : recorder(reading == Reading::recorderTells), reading_(reading), checker_(clock_, 7, {}, bounds) {
        WatchedAutomatic watched;
        watched.name = "studio1_rot";
        watched.recorderDevice = recorderDevice;
        watched.recorderOffset = 0;
        watched.studio = SlotPlace{201, 10};
        watched.errorFlag = SlotPlace{errorDevice, 1};
        watched.errorMessage = SlotPlace{errorDevice, 2};
        watched.recorder = &recorder;
        checker_.bind(checker_.watch(watched), script);
        if (!logPath.empty()) checker_.watchLog(logPath);
        studio("0");
        if (given) instance();
    }

    // The parent names its instance; the automatic answers with 0 "", as
    // registering an instance does.
    void instance() {
        checker_.onScriptEvent(script, "parent message \"instance=studio1_rot\"");
        report("0", "");
    }
    void studio(const std::string& value) {
        checker_.onSlotChanged(201, 10, value);
        check();
    }
    // What the automatic writes to its error outputs, flag then message.
    void report(const std::string& flag, const std::string& message) {
        checker_.onCommand(script, "IW 3001 '" + flag + "' 1 0", 0);
        checker_.onCommand(script, "IW 3001 '" + message + "' 2 0", 0);
        check();
    }
    void command(const std::string& text) {
        checker_.onCommand(script, text, 0);
        check();
    }
    void record() { command("IW 1001 'ZiD_Rot_2024-03-05T09-00-05' 5 0"); }
    // The recorder changes (a fault, the deck, an operator): then a check.
    void deck(const std::function<void(FakeRecorder&)>& change) {
        change(recorder);
        if (reading_ == Reading::callerTells) checker_.changed(0);
        recorder.changed();
        check();
    }
    void recording(bool on) {
        deck([on](FakeRecorder& r) { r.records = on; });
    }
    void operatorRecords() {
        recorder.records = true;
        recorder.changed();
        checker_.operatorRecorded(0);
        check();
    }
    void hostError(const std::string& text) { checker_.onHostError(script, text); }
    // The facility time moves on to `ms`, stopping at every deadline.
    void at(int64_t ms) {
        for (;;) {
            int64_t next = ms;
            if (const std::optional<int64_t> due = checker_.nextDeadlineMs()) {
                if (*due > clock_.nowMs() && *due < next) next = *due;
            }
            clock_.advanceTo(next);
            check();
            if (next == ms) break;
        }
    }
    int64_t now() const { return clock_.nowMs(); }

    InvariantChecker& checker() { return checker_; }
    const std::optional<Breach>& breach() const { return checker_.breach(); }

    FakeRecorder recorder;

private:
    void check() {
        if (reading_ == Reading::everything) {
            checker_.check();
        } else {
            checker_.checkChanged();
        }
    }

    Reading reading_;
    VirtualClock clock_;
    InvariantChecker checker_;
};

// The usual transmission: on air, recorded at once, confirmed.
void onAirRecording(Automatic& a, const std::string& studio = "2") {
    a.studio(studio);
    a.record();
    a.at(a.now() + 200);
    a.recording(true);
    a.report("0", "Recording");
}

struct Case {
    const char* why;
    std::function<void(Automatic&)> steps;
    std::optional<Invariant> breaks;  // nullopt: nothing may break
    int64_t atMs = -1;                // when it must break (-1: not checked)
};

void runCasesReading(const std::vector<Case>& cases, Reading reading, const std::string& logPath);

// Each case read each way: what breaks, and when, must not depend on it.
void runCases(const std::vector<Case>& cases, const std::string& logPath = "") {
    for (const Reading reading : {Reading::everything, Reading::callerTells, Reading::recorderTells}) {
        SCOPED_TRACE(reading == Reading::everything    ? "every automatic read at each check"
                     : reading == Reading::callerTells ? "read when the caller says it changed"
                                                       : "read when the recorder says it changed");
        runCasesReading(cases, reading, logPath);
    }
}

void runCasesReading(const std::vector<Case>& cases, Reading reading, const std::string& logPath) {
    for (const Case& c : cases) {
        Automatic automatic(reading, {}, logPath);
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

TEST(PromiseChecker, HostContract) {
    runCases({
        {"a host error about the automatic breaks the contract",
         [](Automatic& a) {
             a.at(1000);
             a.hostError("script 1 (deckcue.so): unknown command \"XX\"");
             a.at(1001);
         },
         Invariant::hostContract, 1000},
        {"a transmission of commands and reports without a host error keeps it",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(60000);
         },
         std::nullopt},
    });
}

TEST(PromiseChecker, P1NothingRecordsARehearsal) {
    runCases({
        {"a recording that runs on into the rehearsal breaks 3.5 s after the studio went to 1, not before",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("1");
             a.at(13500);
             ASSERT_FALSE(a.breach()) << "at the bound itself";
         },
         std::nullopt},
        {"the same, a moment later",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("1");
             a.at(20000);
         },
         Invariant::rehearsalNotRecorded, 13501},
        {"stopped 3.4 s into the rehearsal (a recorder slow to stop) holds",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("1");
             a.at(13400);
             a.recording(false);
             a.at(60000);
         },
         std::nullopt},
        {"an operator's recording in a rehearsal is the operator's",
         [](Automatic& a) {
             a.studio("1");
             a.at(10000);
             a.operatorRecords();
             a.at(60000);
         },
         std::nullopt},
        {"once the operator's recording ends, a recording the deck starts later is held to it at once",
         [](Automatic& a) {
             a.studio("1");
             a.at(10000);
             a.operatorRecords();
             a.at(20000);
             a.recording(false);
             a.at(21000);
             a.recording(true);
             a.at(21001);
         },
         Invariant::rehearsalNotRecorded, 21000},
        {"a record command of the transmission that starts the deck 5 s into the rehearsal breaks at once",
         [](Automatic& a) {
             a.studio("2");
             a.record();
             a.at(100);
             a.studio("1");
             a.at(5100);
             a.recording(true);
             a.at(6000);
         },
         Invariant::rehearsalNotRecorded, 5100},
        {"2, 3, 0, 1 within 2 s: the new clip's restart must not record the rehearsal",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("3");
             a.recording(false);
             a.at(10500);
             a.studio("0");
             a.at(11000);
             a.studio("1");
             a.at(12200);
             a.recording(true);  // the restart's record, 2 s after the change to 3
             a.at(60000);
         },
         Invariant::rehearsalNotRecorded, 14501},
        {"a stop lost while the link was down: counted from the link's return",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.deck([](FakeRecorder& r) { r.link = false; });
             a.report("1", "05/03/2024 09:00:10.000 HyperDeck comms failure. Status is disconnected\n");
             a.at(11000);
             a.studio("1");
             a.at(40000);
             ASSERT_FALSE(a.breach()) << "nothing can stop a recorder out of reach";
             a.deck([](FakeRecorder& r) { r.link = true; });
             a.at(60000);
         },
         Invariant::rehearsalNotRecorded, 43501},
        {"a recorder that answered no commands for a while: counted from when it answers again",
         [](Automatic& a) {
             onAirRecording(a);
             a.deck([](FakeRecorder& r) { r.answering = false; });
             a.studio("1");
             a.at(30000);
             a.deck([](FakeRecorder& r) { r.answering = true; });
             a.at(60000);
         },
         Invariant::rehearsalNotRecorded, 33501},
        {"recording with the studio off (0) is no rehearsal",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("0");
             a.at(600000);
         },
         std::nullopt},
        {"a recorder that carries out no commands (its state given from elsewhere) is not held to stopping",
         [](Automatic& a) {
             a.recorder.obeys = false;
             a.studio("1");
             a.recording(true);
             a.at(60000);
         },
         std::nullopt},
    });
}

TEST(PromiseChecker, P2TheRecorderRecordsOnAirWhenItCan) {
    runCases({
        {"on air and nothing records breaks 3.5 s after the change, not before",
         [](Automatic& a) {
             a.at(5000);
             a.studio("2");
             a.report("5", "05/03/2024 09:00:08.000 Hyperdeck transport not responding to commands\n");
             a.at(60000);
         },
         Invariant::onAirRecorded, 8501},
        {"recording 3.4 s after the change holds",
         [](Automatic& a) {
             a.at(5000);
             a.studio("2");
             a.at(8400);
             a.recording(true);
             a.report("0", "Recording");
             a.at(60000);
         },
         std::nullopt},
        {"no input video for a minute: held to recording 3.5 s after the video is back",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.video = false; });
             a.studio("2");
             a.report("2", "05/03/2024 09:00:10.500 Unable to start recording. No input video detected\n");
             a.at(60000);
             ASSERT_FALSE(a.breach()) << "a recorder without video cannot record";
             a.deck([](FakeRecorder& r) { r.video = true; });
             a.at(120000);
         },
         Invariant::onAirRecorded, 63501},
        {"the link lost before air and back on air: counted from its return",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.link = false; });
             a.report("1", "05/03/2024 09:00:00.000 HyperDeck comms failure. Status is disconnected\n");
             a.at(1000);
             a.studio("2");
             a.at(7000);
             a.deck([](FakeRecorder& r) { r.link = true; });
             a.report("0", "05/03/2024 09:00:07.000 HyperDeck comms OK\n");
             a.at(60000);
         },
         Invariant::onAirRecorded, 10501},
        {"a disk filled up on air and a fresh one mounted: counted from the fresh one",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.deck([](FakeRecorder& r) {
                 r.records = false;
                 r.media = false;
             });
             a.report("3", "05/03/2024 09:00:10.000 Recording requested but no record media available\n");
             a.at(40000);
             a.deck([](FakeRecorder& r) { r.media = true; });
             a.at(50000);
         },
         Invariant::onAirRecorded, 43501},
        {"a new clip (2 to 3) records again 2.2 s after the change: the 2 s gap is the new clip's",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("3");
             a.recording(false);
             a.at(12200);
             a.recording(true);
             a.at(60000);
         },
         std::nullopt},
        {"a new clip never asked for breaks 2 s and 3.5 s after the change",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("3");
             a.recording(false);
             a.at(60000);
         },
         Invariant::onAirRecorded, 15501},
        {"a recorder 5 s slow to start gets its start time and 0.5 s",
         [](Automatic& a) {
             a.recorder.startDelay = 5000;
             a.studio("2");
             a.record();
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(5000);
             a.recording(true);
             a.at(60000);
         },
         std::nullopt},
        {"and breaks past that",
         [](Automatic& a) {
             a.recorder.startDelay = 5000;
             a.studio("2");
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(60000);
         },
         Invariant::onAirRecorded, 5501},
        {"a recording stopped on air (an operator at the deck) is to be started again within 3.5 s",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.recording(false);
             a.report("8", "05/03/2024 09:00:10.000 Recording stopped unexpectedly while on air\n");
             a.at(60000);
         },
         Invariant::onAirRecorded, 13501},
        {"a recorder that answers no commands cannot be made to record",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.answering = false; });
             a.studio("2");
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(600000);
         },
         std::nullopt},
        {"nor one whose state comes from elsewhere",
         [](Automatic& a) {
             a.recorder.obeys = false;
             a.studio("2");
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(600000);
         },
         std::nullopt},
    });
}

TEST(PromiseChecker, P3TheFlagIsNotZeroWhileAFailureStands) {
    runCases({
        {"0 on air with nothing recording breaks 3.5 s after air, not before",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.video = false; });
             a.at(5000);
             a.studio("2");
             a.at(8500);
             ASSERT_FALSE(a.breach());
             a.at(60000);
         },
         Invariant::flagHonest, 8501},
        {"a failure reported 3 s into air holds, and so does 0 once the recording is confirmed",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.video = false; });
             a.studio("2");
             a.at(3000);
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(20000);
             a.deck([](FakeRecorder& r) {
                 r.video = true;
                 r.records = true;
             });
             a.report("0", "Recording");
             a.at(60000);
         },
         std::nullopt},
        {"0 Recording left standing over a recording that stopped on air",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.deck([](FakeRecorder& r) {
                 r.records = false;
                 r.media = false;  // full, so P2 does not apply
             });
             a.at(60000);
         },
         Invariant::flagHonest, 13501},
        {"someone else's write to the flag slot is not the automatic's report",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.deck([](FakeRecorder& r) {
                 r.records = false;
                 r.media = false;
             });
             a.checker().onSlotChanged(errorDevice, 1, "8");
             a.at(60000);
         },
         Invariant::flagHonest, 13501},
        {"the new clip's gap: 0 Recording may stand 2 s and 3.5 s after the change 2 to 3",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.studio("3");
             a.deck([](FakeRecorder& r) {
                 r.records = false;
                 r.answering = false;  // so P2 does not apply
             });
             a.at(15500);
             ASSERT_FALSE(a.breach());
             a.at(60000);
         },
         Invariant::flagHonest, 15501},
        {"0 written while the link stands down (another condition cleared) breaks 3.5 s after it",
         [](Automatic& a) {
             a.at(1000);
             a.deck([](FakeRecorder& r) { r.link = false; });
             a.report("1", "05/03/2024 09:00:01.000 HyperDeck comms failure. Status is disconnected\n");
             a.at(20000);
             a.report("0", "Infodriver issue cleared");
             a.at(60000);
         },
         Invariant::flagHonest, 23501},
        {"a link lost while 0 stands breaks 3.5 s after the loss",
         [](Automatic& a) {
             a.at(1000);
             a.deck([](FakeRecorder& r) { r.link = false; });
             a.at(60000);
         },
         Invariant::flagHonest, 4501},
        {"the link reported down at once and 0 again once it is back holds",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.link = false; });
             a.report("1", "05/03/2024 09:00:00.000 HyperDeck comms failure. Status is disconnected\n");
             a.at(20000);
             a.deck([](FakeRecorder& r) { r.link = true; });
             a.report("0", "05/03/2024 09:00:20.000 HyperDeck comms OK\n");
             a.at(60000);
         },
         std::nullopt},
        {"a link down while the driver is out is the driver's condition: counted from the driver's return",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.control = false; });
             a.at(20000);
             a.deck([](FakeRecorder& r) { r.link = false; });
             a.at(25000);
             a.deck([](FakeRecorder& r) { r.control = true; });
             a.at(60000);
         },
         Invariant::flagHonest, 28501},
        {"a driver without its infodriver and 0 standing: the watchdog's 30 s and 3.5 s, not before",
         [](Automatic& a) {
             a.at(1000);
             a.deck([](FakeRecorder& r) { r.control = false; });
             a.at(34500);
             ASSERT_FALSE(a.breach());
             a.at(60000);
         },
         Invariant::flagHonest, 34501},
        {"the driver reported (6) at the watchdog's first ping holds",
         [](Automatic& a) {
             a.at(1000);
             a.deck([](FakeRecorder& r) { r.control = false; });
             a.at(30000);
             a.report("6", "05/03/2024 09:00:30.000 Hdk Infodriver INTERNAL. Hyperdeck driver fail?\n");
             a.at(120000);
         },
         std::nullopt},
        {"a driver away for less than the watchdog's period may go unseen",
         [](Automatic& a) {
             a.at(1000);
             a.deck([](FakeRecorder& r) { r.control = false; });
             a.at(25000);
             a.deck([](FakeRecorder& r) { r.control = true; });
             a.at(120000);
         },
         std::nullopt},
        {"0 Recording written over a reported driver failure breaks 3.5 s after it",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.control = false; });
             a.at(30000);
             a.report("6", "05/03/2024 09:00:30.000 Hdk Infodriver INTERNAL. Hyperdeck driver fail?\n");
             a.at(40000);
             a.report("0", "Recording");
             a.at(60000);
         },
         Invariant::flagHonest, 43501},
        {"a recording that stops unseen, the driver out: counted from the watchdog's chance to see the driver",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.deck([](FakeRecorder& r) { r.control = false; });
             a.at(12000);
             a.deck([](FakeRecorder& r) { r.records = false; });
             a.at(60000);
         },
         Invariant::flagHonest, 43501},
        {"and from the driver's return, when it comes back first",
         [](Automatic& a) {
             onAirRecording(a);
             a.at(10000);
             a.deck([](FakeRecorder& r) { r.control = false; });
             a.at(12000);
             a.deck([](FakeRecorder& r) {
                 r.records = false;
                 r.media = false;
             });
             a.at(20000);
             a.deck([](FakeRecorder& r) { r.control = true; });
             a.at(60000);
         },
         Invariant::flagHonest, 23501},
    });
}

TEST(PromiseChecker, P4TheFlagShowsAFailureWhenNothingRecordsOnAir) {
    runCases({
        {"a warning (7) is no failure: on air 14 s with nothing recording breaks",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.answering = false; });
             a.studio("2");
             a.report("7", "05/03/2024 09:00:00.000 WARNING - less than 12 minutes record time available\n");
             a.at(14000);
             ASSERT_FALSE(a.breach());
             a.at(60000);
         },
         Invariant::failureShown, 14001},
        {"5 at 3 s and 4 when the retries give up hold",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.video = false; });
             a.studio("2");
             a.at(3000);
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(10500);
             a.report("2", "05/03/2024 09:00:10.500 Unable to start recording. No input video detected\n");
             a.at(600000);
         },
         std::nullopt},
        {"a failure cleared by 0 from another condition while nothing records breaks at once",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.video = false; });
             a.studio("2");
             a.at(3000);
             a.report("5", "05/03/2024 09:00:03.000 Hyperdeck transport not responding to commands\n");
             a.at(20000);
             a.report("0", "05/03/2024 09:00:20.000 HyperDeck comms OK\n");
             a.at(60000);
         },
         Invariant::failureShown, 20000},
        {"an empty flag is no failure either: breaks 14 s into air",
         [](Automatic& a) {
             a.deck([](FakeRecorder& r) { r.answering = false; });
             a.command("IW 3001 '' 1 0");
             a.studio("3");
             a.at(60000);
         },
         Invariant::failureShown, 14001},
        {"off air the flag may say anything for an hour with nothing recording",
         [](Automatic& a) {
             a.studio("1");
             a.at(3600000);
         },
         std::nullopt},
    });
}

TEST(PromiseChecker, P5AtMostTwentyRecordCommandsInTenSeconds) {
    runCases({
        {"21 record commands within 9.9 s break at the 21st",
         [](Automatic& a) {
             for (int i = 0; i < 21; ++i) {
                 a.at(1000 + i * 494);
                 a.record();
             }
         },
         Invariant::recordCommandRate, 1000 + 20 * 494},
        {"21 within 10 s but not 9.9 s hold: a timer that ticked late and caught up",
         [](Automatic& a) {
             for (int i = 0; i < 21; ++i) {
                 a.at(1000 + i * 499);
                 a.record();
             }
         },
         std::nullopt},
        {"one every 500 ms, the retries' pace, for a minute holds",
         [](Automatic& a) {
             for (int i = 0; i < 120; ++i) {
                 a.at(1000 + i * 500);
                 a.record();
             }
         },
         std::nullopt},
        {"20 at once and the next 10 s later hold",
         [](Automatic& a) {
             for (int i = 0; i < 20; ++i) a.record();
             a.at(10000);
             a.record();
         },
         std::nullopt},
        {"stop commands, other slots and other devices are no record commands",
         [](Automatic& a) {
             for (int i = 0; i < 40; ++i) {
                 a.command("IW 1001 'stop' 3 1");
                 a.command("IW 1002 'clip' 5 0");
                 a.command("IW 1001 'clip' 6 0");
             }
         },
         std::nullopt},
    });
}

TEST(PromiseChecker, PromisesHoldFromTheInstanceForTheAutomaticsOwnDevices) {
    {
        Automatic a(Reading::everything, {}, "", false);
        a.studio("2");
        a.at(60000);
        EXPECT_FALSE(a.breach()) << "before its instance the automatic cannot know its studio: "
                                 << a.breach()->message;
        a.instance();
        a.at(63500);
        EXPECT_FALSE(a.breach()) << "counted from the instance";
        a.at(63501);
        ASSERT_TRUE(a.breach());
        EXPECT_EQ(a.breach()->invariant, Invariant::onAirRecorded) << a.breach()->message;
    }
    {
        Automatic a;
        a.command("IR 1001 1 17");
        a.command("IR 1001 50 50 'ADD'");
        a.command("IR 1001 4096 4096 'ADD'");
        a.command("IR 201 10 10");
        a.studio("2");
        a.at(3501);
        EXPECT_TRUE(a.breach()) << "registering its own devices again keeps it followed";
    }
    {
        Automatic a;
        a.command("IR 1002 1 17");
        a.studio("2");
        a.at(60000);
        EXPECT_FALSE(a.breach()) << "another recorder: followed no further: " << a.breach()->message;
    }
}

TEST(PromiseChecker, EveryReportedLineIsLoggedOnceInOrder) {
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
            {"logged twice: two events in one millisecond log the same line, and one was reported",
             [&](Automatic& automatic) {
                 append(a);
                 append(a);
                 automatic.report("3", a + "\n");
                 automatic.at(10000);
             },
             std::nullopt},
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

TEST(PromiseChecker, SaysWhoWhatWhenAndTheSeedOnce) {
    Automatic automatic;
    automatic.deck([](FakeRecorder& r) { r.video = false; });
    automatic.studio("2");
    automatic.at(10000);
    ASSERT_TRUE(automatic.breach());
    const std::string& message = automatic.breach()->message;
    for (const char* part : {"[studio1_rot]", "P3 the error flag is not 0", "3.501s", "05/03/2024 09:00:03.501",
                             "seed 7"}) {
        EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
    automatic.at(20000);
    EXPECT_EQ(automatic.checker().counts().breaches, 2u) << "P3, then P4 at 14 s, each once: " << message;
}

TEST(PromiseChecker, CountsTheCoverageOnAirFromTheInstance) {
    Automatic a;
    a.at(10000);
    a.studio("2");  // on air at 10 s: recordable, not yet recording
    a.at(10200);
    a.recording(true);
    a.report("0", "Recording");
    a.at(20000);
    a.deck([](FakeRecorder& r) {
        r.records = false;
        r.video = false;  // neither recording nor able to: not recordable
    });
    a.report("2", "05/03/2024 09:00:20.000 Unable to start recording. No input video detected\n");
    a.at(30000);
    a.studio("0");
    a.at(40000);
    const Coverage c = a.checker().coverage(0);
    EXPECT_EQ(c.onAirMs, 20000);
    EXPECT_EQ(c.recordableMs, 10000);
    EXPECT_EQ(c.recordedMs, 9800);
    EXPECT_EQ(a.checker().totalCoverage().recordedMs, 9800);
    EXPECT_FALSE(a.breach()) << a.breach()->message;
}

}  // namespace
}  // namespace panelhost::soak
