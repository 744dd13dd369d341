// Timers, tasks, virtual time and the plug-in's local time.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/panelhost/core/host_fixture.h"
#include "winapi_testing.h"

using panelhost::Host;
using panelhost::HostError;

namespace {

// Reads the time through GetLocalTime, the call whose result the host keeps in step with its
// virtual clock, and writes it as day/month/year. Tests compare the text to see what a plug-in
// would see.
std::string localTime() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    // Seven 16-bit fields of at most five digits and six separators need 41 characters, so 64 are
    // enough whatever the fields hold.
    char text[64];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u.%03u", t.wDay, t.wMonth, t.wYear, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

TEST_F(HostTest, TimersTickEveryPeriodInVirtualTime) {
    load([](FakeScript& s) {
        s.send("ET 1 1000");
        s.send("ET 2 1500");
    });
    host->runFor(3200);
    // At 3000 both fall due: timer 2 was scheduled again (at 1500) before timer 1 (at 2000).
    EXPECT_EQ(observer.ticks,
              (std::vector<std::string>{"1/1@1000", "1/2@1500", "1/1@2000", "1/2@3000", "1/1@3000"}));
    // The clock ends at the end of the run, not at the last tick at 3000.
    EXPECT_EQ(clock.nowMs(), 3200);
    // The observer's list shows what the host reported; this one shows what reached the script, in
    // the same order.
    std::vector<int32_t> delivered;
    for (const auto& n : fake::last().ofKind(VELK_NOTIFY_TIMER)) delivered.push_back(n.timer);
    EXPECT_EQ(delivered, (std::vector<int32_t>{1, 2, 1, 2, 1}));
    EXPECT_EQ(host->timerPeriod(1, 2), std::optional<int64_t>(1500));
}

// First checks that starting a running timer counts its period afresh, then that ET without a
// period, with 0 and with a negative number all stop it.
TEST_F(HostTest, AStartRestartsTheTimerAndEveryFormOfStopEndsIt) {
    load([](FakeScript& s) { s.send("ET 3 3000"); });
    FakeScript& script = fake::last();
    host->runFor(2000);
    inCall(script, [](FakeScript& s) { s.send("ET 3 3000"); });
    // 2000 + 2999 = 4999, one millisecond short of the new due time of 5000. The old due time of
    // 3000 passes on the way.
    host->runFor(2999);
    EXPECT_TRUE(observer.ticks.empty()) << "restarted at 2000, so no tick at 3000";
    host->runFor(1);
    EXPECT_EQ(observer.ticks, (std::vector<std::string>{"1/3@5000"}));
    for (const char* stop : {"ET 3", "ET 3 0", "ET 3 -1"}) {
        // Started again in each round, so that the stop under test has a running timer to end. No
        // virtual time passes in this loop.
        inCall(script, [](FakeScript& s) { s.send("ET 3 100"); });
        EXPECT_TRUE(host->timerRunning(1, 3));
        inCall(script, [&](FakeScript& s) { s.send(stop); });
        EXPECT_FALSE(host->timerRunning(1, 3)) << stop;
        EXPECT_EQ(host->timerPeriod(1, 3), std::nullopt) << stop;
    }
    // Drops the tick at 5000, so the check below sees new ticks only.
    observer.ticks.clear();
    host->runFor(10000);
    EXPECT_TRUE(observer.ticks.empty());
}

// The script's notifications, one word each, from the `from`th on.
std::vector<std::string> noticesFrom(const FakeScript& script, size_t from) {
    std::vector<std::string> seen;
    // A from at or past the end gives an empty list. Kinds without a word of their own still
    // appear by number, so an unexpected notification makes a comparison fail.
    for (size_t i = from; i < script.notices.size(); ++i) {
        const FakeScript::Notice& n = script.notices[i];
        if (n.kind == VELK_NOTIFY_TIMER) seen.push_back("tick " + std::to_string(n.timer));
        else if (n.kind == VELK_NOTIFY_REVERTIVE) seen.push_back("revertive " + n.text);
        else if (n.kind == VELK_NOTIFY_PARENT_MESSAGE) seen.push_back("message " + n.text);
        else seen.push_back("kind " + std::to_string(n.kind));
    }
    return seen;
}

TEST_F(HostTest, AnArmedTimerTicksOnceMoreAfterTheCallThatStopsIt) {
    load([](FakeScript& s) {
        // Without this registration the two writes below would bring no revertives to mark the
        // place of the late tick.
        s.send("IR 5 1 1");
        s.send("ET 2 500");
    });
    FakeScript& script = fake::last();
    host->armLateTick(1, 2);
    EXPECT_TRUE(host->lateTickArmed(1, 2));
    // 300 ms is short of the period of 500, so the tick seen below cannot be an ordinary one.
    host->runFor(300);
    // Skips the notifications that came before the call, such as those from loading.
    const size_t before = script.notices.size();
    inCall(script, [](FakeScript& s) {
        s.send("IW 5 'before' 1 0");
        s.send("ET 2");
        s.send("IW 5 'after' 1 0");
    });
    // Queued at the stop, like the echoes around it; never inside the call.
    EXPECT_EQ(noticesFrom(script, before),
              (std::vector<std::string>{"message go", "revertive before", "tick 2", "revertive after"}));
    // No notification was delivered while the script was still handling another.
    EXPECT_EQ(script.deepest, 1);
    // The late tick comes at 300, the moment of the stop, not at the due time of 500.
    EXPECT_EQ(observer.ticks, (std::vector<std::string>{"1/2@300"}));
    EXPECT_NE(std::find(observer.events.begin(), observer.events.end(), "1 late tick of timer 2"),
              observer.events.end());
    EXPECT_FALSE(host->timerRunning(1, 2));
    EXPECT_FALSE(host->lateTickArmed(1, 2));

    // Once per arming: the next stop is an ordinary one.
    inCall(script, [](FakeScript& s) { s.send("ET 2 500"); });
    // Started at 300, the timer would be due at 800; it is stopped at 400, so a second tick could
    // come only from an arming that was not used up.
    host->runFor(100);
    inCall(script, [](FakeScript& s) { s.send("ET 2 0"); });
    host->runFor(5000);
    EXPECT_EQ(observer.ticks.size(), 1u);
}

// Goes through the stops that must not use up the arming: one of a timer that is not running and
// one of another timer. Then the script is destroyed with the arming still open.
TEST_F(HostTest, ALateTickWaitsForAStopOfItsOwnRunningTimerAndDiesWithTheScript) {
    load([](FakeScript& s) { s.send("ET 1 1000"); });
    FakeScript& script = fake::last();
    // Arming is allowed while timer 2 is not running.
    host->armLateTick(1, 2);
    inCall(script, [](FakeScript& s) { s.send("ET 2"); });
    EXPECT_TRUE(observer.ticks.empty()) << "timer 2 was not running: no tick could have been on its way";
    inCall(script, [](FakeScript& s) { s.send("ET 1"); });
    EXPECT_TRUE(observer.ticks.empty()) << "another timer's stop";
    EXPECT_TRUE(host->lateTickArmed(1, 2));

    // A teardown that stops the timer: nothing is delivered into the destroyed script.
    inCall(script, [](FakeScript& s) { s.send("ET 2 500"); });
    script.onDestroy = [](FakeScript& s) { s.send("ET 2"); };
    host->destroyScript(1);
    // Passes the due time of 500 as well, so neither a late nor an ordinary tick is left in the
    // queue.
    host->runFor(1000);
    EXPECT_TRUE(observer.ticks.empty());
    // Asking about a destroyed script answers false, while arming one throws.
    EXPECT_FALSE(host->lateTickArmed(1, 2));
    EXPECT_THROW(host->armLateTick(1, 2), HostError) << "destroyed";
    EXPECT_THROW(host->armLateTick(9, 2), HostError) << "never loaded";
}

TEST_F(HostTest, EachScriptHasItsOwnTimers) {
    load([](FakeScript& s) { s.send("ET 1 1000"); });
    load([](FakeScript& s) { s.send("ET 1 400"); });
    // alive[0] is the first script, which matches the default id of 1. Both scripts use timer 1,
    // so a shared table would stop the wrong one too.
    inCall(*fake::alive[0], [](FakeScript& s) { s.send("ET 1"); });
    host->runFor(1000);
    EXPECT_EQ(observer.ticks, (std::vector<std::string>{"2/1@400", "2/1@800"}));
    EXPECT_TRUE(fake::alive[0]->ofKind(VELK_NOTIFY_TIMER).empty());
}

TEST_F(HostTest, TasksAndTicksRunInTimeOrderAndSameMomentsInTheOrderScheduled) {
    std::vector<std::string> order;
    load([](FakeScript& s) { s.send("ET 1 1000"); });
    fake::last().onNotice = [&](FakeScript&, const FakeScript::Notice& n) {
        if (n.kind == VELK_NOTIFY_TIMER) order.push_back("tick@" + std::to_string(clock.nowMs()));
    };
    // Due at 1000 like the first tick but scheduled after the timer was started, so it runs
    // second.
    host->scheduleAfter(1000, [&] { order.push_back("task@" + std::to_string(clock.nowMs())); });
    host->scheduleAfter(500, [&] {
        order.push_back("task@" + std::to_string(clock.nowMs()));
        // A delay of 0 still runs within the same virtual run, at 500, before time moves on.
        host->scheduleAfter(0, [&] { order.push_back("at once@" + std::to_string(clock.nowMs())); });
    });
    const auto cancelled = host->scheduleAfter(700, [&] { order.push_back("cancelled"); });
    // Cancelled before its time, so it leaves no line in the order below.
    host->cancel(cancelled);
    EXPECT_EQ(host->nextDueMs(), std::optional<int64_t>(500));
    // The end of the run is included: the tick due at exactly 2000 is delivered.
    host->runFor(2000);
    EXPECT_EQ(order, (std::vector<std::string>{"task@500", "at once@500", "tick@1000", "task@1000", "tick@2000"}));
}

TEST_F(HostTest, TheEventLoopRefusesWhatItCannotDo) {
    EXPECT_THROW(host->runFor(-1), HostError);
    bool refused = false;
    host->scheduleAfter(10, [&] {
        // Caught inside the task, so the exception does not travel out through the outer runFor.
        try {
            host->runFor(10);
        } catch (const HostError&) {
            refused = true;
        }
    });
    host->runFor(10);
    EXPECT_TRUE(refused) << "runFor from inside a task";

    panelhost::RealClock real;
    panelhost::HostSettings settings;
    settings.facilityDir = facility.path();
    Host realTime(real, settings);
    // Time on a real clock cannot be moved forward on demand; such a host is driven by runDue
    // instead.
    EXPECT_THROW(realTime.runFor(10), HostError);
    int ran = 0;
    realTime.scheduleAfter(0, [&] {
        ++ran;
        realTime.scheduleAfter(0, [&] { ++ran; });
    });
    // One call is one round. The inner task is due at once but was added during the round, so ran
    // is 1 here and 2 after the next call.
    realTime.runDue();
    EXPECT_EQ(ran, 1) << "a task scheduled at once by a task waits for the next round";
    realTime.runDue();
    EXPECT_EQ(ran, 2);
}

TEST_F(HostTest, ThePluginsLocalTimeFollowsTheVirtualClock) {
    EXPECT_EQ(localTime(), "05/03/2024 09:00:00.000");
    load([](FakeScript& s) { s.send("ET 1 30000"); });
    std::string seenAtTick;
    fake::last().onNotice = [&](FakeScript&, const FakeScript::Notice& n) {
        // The timer goes on ticking, and only the first tick's time is kept.
        if (n.kind == VELK_NOTIFY_TIMER && seenAtTick.empty()) seenAtTick = localTime();
    };
    // 3,600,000 + 61,500 ms is 1 hour, 1 minute and 1.5 seconds, which takes 09:00:00 to
    // 10:01:01.500.
    host->runFor(3600L * 1000 + 61500);
    EXPECT_EQ(seenAtTick, "05/03/2024 09:00:30.000");
    EXPECT_EQ(localTime(), "05/03/2024 10:01:01.500");
}

TEST_F(HostTest, TheCalendarStartCanBeChosenAndMustBeValid) {
    panelhost::HostSettings settings;
    settings.year = 2023;
    settings.month = 12;
    settings.day = 31;
    settings.hour = 23;
    settings.minute = 59;
    settings.second = 59;
    settings.millisecond = 500;
    makeHost(settings);
    // 23:59:59.500 plus 700 ms crosses second, day, month and year at once and leaves 200 ms in
    // the new year.
    host->runFor(700);
    EXPECT_EQ(localTime(), "01/01/2024 00:00:00.200");

    settings.month = 2;
    settings.day = 30;
    // February has no 30th, so the constructor throws. makeHost has already ended the earlier host
    // by then.
    EXPECT_THROW(makeHost(settings), HostError);
}

TEST_F(HostTest, TheLocalTimeIsLeftAloneWhenAskedAndGoesBackToRealWithTheHost) {
    // The third field of SYSTEMTIME is the day of the week, so this is 2 January 2030,
    // 03:04:05.006.
    const SYSTEMTIME own{2030, 1, 0, 2, 3, 4, 5, 6};
    panelhost::HostSettings settings;
    settings.keepLocalTimeInStep = false;
    makeHost(settings);
    // Fixed after the host is built; neither that host nor its run of 5000 ms may change it.
    winapi_fix_local_time(&own);
    host->runFor(5000);
    EXPECT_EQ(localTime(), "02/01/2030 03:04:05.006");
    // Lifts the fixed time, so the host built next is what decides the local time.
    winapi_fix_local_time(nullptr);

    makeHost();
    // The clock kept its 5000 ms from the earlier host, so the new one begins five seconds after
    // its calendar start.
    EXPECT_EQ(localTime(), "05/03/2024 09:00:05.000") << "the calendar start is at virtual 0 ms";
    host.reset();
    EXPECT_NE(localTime(), "05/03/2024 09:00:05.000") << "back on the real clock";
}

}  // namespace

namespace {

TEST_F(HostTest, TheNewestVirtualHostDrivesTheLocalTimeEvenWhenAnOlderOneGoes) {
    // A clock of its own, so running one host does not advance the other.
    panelhost::VirtualClock otherClock;
    panelhost::HostSettings settings;
    settings.facilityDir = facility.path();
    settings.hour = 18;
    Host newer(otherClock, settings);
    host->runFor(5000);  // the older host no longer moves the local time
    // Still the start of the newer host, although 5000 ms passed on the older one's clock.
    EXPECT_EQ(localTime(), "05/03/2024 18:00:00.000");
    // Had the older host handed the local time back to the real clock here, the check below would
    // fail.
    host.reset();
    newer.runFor(1000);
    EXPECT_EQ(localTime(), "05/03/2024 18:00:01.000") << "the older host's end left the newer one's clock alone";
}

}  // namespace

namespace {

TEST_F(HostTest, TasksSchedulingEachOtherAtOnceForEverAreStopped) {
    // The function refers to itself by reference, so the variable has to stay alive while the
    // tasks run. Each run puts a new task at the same moment.
    std::function<void()> again = [&] { host->scheduleAfter(0, again); };
    host->scheduleAfter(100, again);
    try {
        host->runFor(1000);
        // Reached only if runFor returns, which would mean the chain was dropped without an error.
        ADD_FAILURE() << "the run ended";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("events at 100 ms"), std::string::npos) << e.what();
    }
    // Tasks with no delay do not move time on, so the clock still stands where the chain began and
    // not at 1000.
    EXPECT_EQ(clock.nowMs(), 100);
}

}  // namespace
