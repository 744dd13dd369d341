// The event schedule's time order and the reply ledger's bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "panelhost/core/event_schedule.h"
#include "panelhost/core/reply_ledger.h"

namespace panelhost {
namespace {

// Takes out everything due by `until`, as "t:timer S/ID" or "t:task N".
std::vector<std::string> drain(EventSchedule& schedule, int64_t until) {
    std::vector<std::string> fired;
    while (auto due = schedule.nextDue()) {
        if (*due > until) break;
        auto event = schedule.takeDue(*due, *due);
        if (event->isTimer) {
            fired.push_back(std::to_string(event->at) + ":timer " + std::to_string(event->script) + "/" +
                            std::to_string(event->timerId));
        } else {
            event->task();
            fired.push_back(std::to_string(event->at) + ":task");
        }
    }
    return fired;
}

TEST(EventSchedule, FiresInTimeOrderAndSameMomentsInTheOrderScheduled) {
    EventSchedule schedule;
    schedule.startTimer(1, 5, 1000, 0);
    schedule.startTimer(2, 5, 500, 0);
    schedule.addTask(1000, [] {});
    schedule.startTimer(1, 6, 1000, 0);
    const std::vector<std::string> expected = {
        "500:timer 2/5", "1000:timer 1/5", "1000:task", "1000:timer 1/6", "1000:timer 2/5",
    };
    EXPECT_EQ(drain(schedule, 1000), expected);
    EXPECT_EQ(schedule.nextDue(), std::optional<int64_t>(1500));
}

TEST(EventSchedule, ARestartMovesTheTimerAndAStopEndsIt) {
    EventSchedule schedule;
    schedule.startTimer(1, 3, 3000, 0);
    schedule.startTimer(1, 3, 3000, 2000);  // restarted at 2000: first tick at 5000, not 3000
    EXPECT_EQ(schedule.nextDue(), std::optional<int64_t>(5000));
    EXPECT_EQ(schedule.timerPeriod(1, 3), std::optional<int64_t>(3000));
    schedule.stopTimer(1, 3);
    EXPECT_FALSE(schedule.timerRunning(1, 3));
    EXPECT_EQ(schedule.nextDue(), std::nullopt);
    schedule.stopTimer(1, 3);  // stopping a stopped timer is no fault
}

TEST(EventSchedule, StopsOneScriptsTimersOnly) {
    EventSchedule schedule;
    schedule.startTimer(1, 1, 100, 0);
    schedule.startTimer(1, 2, 100, 0);
    schedule.startTimer(2, 1, 100, 0);
    schedule.stopTimers(1);
    EXPECT_FALSE(schedule.timerRunning(1, 1));
    EXPECT_FALSE(schedule.timerRunning(1, 2));
    EXPECT_TRUE(schedule.timerRunning(2, 1));
}

TEST(EventSchedule, ATimerThatFellBehindTicksOnceAndKeepsItsPeriodFromNow) {
    EventSchedule schedule;
    schedule.startTimer(1, 1, 100, 0);
    auto event = schedule.takeDue(1050, 1050);  // real time: the host was busy until 1050
    ASSERT_TRUE(event);
    EXPECT_EQ(event->at, 100);
    EXPECT_EQ(schedule.nextDue(), std::optional<int64_t>(1150));
    EXPECT_FALSE(schedule.takeDue(1050, 1050));
}

TEST(EventSchedule, CancelledTasksNeverRun) {
    EventSchedule schedule;
    bool ran = false;
    const auto id = schedule.addTask(10, [&] { ran = true; });
    const auto other = schedule.addTask(10, [] {});
    EXPECT_NE(id, other);
    schedule.cancelTask(id);
    schedule.cancelTask(id);
    drain(schedule, 100);
    EXPECT_FALSE(ran);
}

// The schedule against a plain list of what waits, through a long run of
// starts, restarts, stops, tasks and cancels with up to a few hundred events
// waiting, so that every way the schedule keeps its order is exercised.
TEST(EventSchedule, KeepsTheTimeOrderOfAPlainListThroughManyChanges) {
    struct Waiting {
        int64_t at;
        uint64_t order;
        std::string what;
    };
    std::vector<Waiting> model;
    uint64_t order = 0;
    const auto drop = [&](const std::string& what) {
        model.erase(std::remove_if(model.begin(), model.end(), [&](const Waiting& w) { return w.what == what; }),
                    model.end());
    };
    std::map<int32_t, int64_t> periods;                // running timers of script 1
    std::map<EventSchedule::TaskId, std::string> tasks;  // waiting tasks
    std::string ran;                                   // what the last task run was
    int tasksMade = 0;
    size_t mostWaiting = 0;
    uint32_t seed = 12345;
    const auto random = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    EventSchedule schedule;
    int64_t now = 0;
    for (int step = 0; step < 5000; ++step) {
        const uint32_t choice = random(10);
        if (choice < 3) {  // start or restart a timer
            const int32_t id = static_cast<int32_t>(random(40));
            const int64_t period = 1 + random(500);
            schedule.startTimer(1, id, period, now);
            const std::string what = "timer " + std::to_string(id);
            drop(what);
            model.push_back({now + period, ++order, what});
            periods[id] = period;
        } else if (choice == 3) {  // stop one
            const int32_t id = static_cast<int32_t>(random(40));
            schedule.stopTimer(1, id);
            drop("timer " + std::to_string(id));
            periods.erase(id);
        } else if (choice < 6) {  // a task
            const int64_t at = now + random(800);
            const std::string what = "task " + std::to_string(++tasksMade);
            tasks[schedule.addTask(at, [&ran, what] { ran = what; })] = what;
            model.push_back({at, ++order, what});
        } else if (choice == 6 && !tasks.empty()) {  // cancel one
            auto task = tasks.begin();
            std::advance(task, random(static_cast<uint32_t>(tasks.size())));
            schedule.cancelTask(task->first);
            drop(task->second);
            tasks.erase(task);
        } else {  // take out what is due next and move time to it
            mostWaiting = std::max(mostWaiting, model.size());
            ASSERT_EQ(schedule.nextDue().has_value(), !model.empty()) << "step " << step;
            if (model.empty()) continue;
            const auto first = std::min_element(model.begin(), model.end(), [](const Waiting& a, const Waiting& b) {
                return a.at != b.at ? a.at < b.at : a.order < b.order;
            });
            const Waiting expected = *first;
            model.erase(first);
            ASSERT_EQ(schedule.nextDue(), std::optional<int64_t>(expected.at)) << "step " << step;
            now = expected.at;
            auto event = schedule.takeDue(now, now);
            ASSERT_TRUE(event) << "step " << step;
            EXPECT_EQ(event->at, expected.at) << "step " << step;
            if (event->isTimer) {
                const std::string what = "timer " + std::to_string(event->timerId);
                EXPECT_EQ(what, expected.what) << "step " << step;
                model.push_back({now + periods[event->timerId], ++order, what});
            } else {
                event->task();
                EXPECT_EQ(ran, expected.what) << "step " << step;
                for (auto task = tasks.begin(); task != tasks.end(); ++task) {
                    if (task->second == ran) {
                        tasks.erase(task);
                        break;
                    }
                }
            }
        }
    }
    EXPECT_GT(mostWaiting, 100u) << "the run should keep many events waiting at once";
}

TEST(EventSchedule, ARoundUpToAMarkTakesTheEarliestScheduledBeforeIt) {
    EventSchedule schedule;
    schedule.addTask(10, [] {});
    const uint64_t mark = schedule.mark();
    schedule.addTask(5, [] {});  // earlier, but after the mark
    auto event = schedule.takeDue(20, 20, mark);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->at, 10);
    EXPECT_FALSE(schedule.takeDue(20, 20, mark)) << "only the later one waits, for the next round";
    EXPECT_EQ(schedule.nextDue(), std::optional<int64_t>(5));
}

TEST(ReplyLedger, SettlesAGoodHandBackAndSpoilsTheText) {
    ReplyLedger ledger;
    const char* reply = ledger.give(1, 7, "SD 'x'", "12 34");
    EXPECT_STREQ(reply, "12 34");
    EXPECT_EQ(ledger.outstanding(), 1u);
    const auto back = ledger.takeBack(1, reply);
    EXPECT_EQ(back.outcome, ReplyLedger::Outcome::settled);
    EXPECT_EQ(back.text, "12 34");
    EXPECT_EQ(back.query, "SD 'x'");
    EXPECT_STREQ(reply, "#####") << "still allocated, and no longer the answer";
    EXPECT_EQ(ledger.outstanding(), 0u);
}

TEST(ReplyLedger, TellsEachKindOfBadHandBack) {
    ReplyLedger ledger;
    const char* reply = ledger.give(1, 1, "TG '1' 'c' 'p'", "p=v");
    ASSERT_EQ(ledger.takeBack(1, reply).outcome, ReplyLedger::Outcome::settled);
    EXPECT_EQ(ledger.takeBack(1, reply).outcome, ReplyLedger::Outcome::twice);
    const char foreign[] = "p=v";
    EXPECT_EQ(ledger.takeBack(1, foreign).outcome, ReplyLedger::Outcome::neverGiven);
    EXPECT_EQ(ledger.takeBack(1, nullptr).outcome, ReplyLedger::Outcome::null);
    const char* theirs = ledger.give(2, 2, "SD 'y'", "1 2");
    const auto back = ledger.takeBack(1, theirs);
    EXPECT_EQ(back.outcome, ReplyLedger::Outcome::otherScript);
    EXPECT_EQ(back.owner, 2);
}

TEST(ReplyLedger, ListsTheRepliesOfOneCallOnceInTheOrderGiven) {
    ReplyLedger ledger;
    ledger.give(1, 5, "SD 'a'", "1 1");
    const char* returned = ledger.give(1, 5, "SD 'b'", "2 2");
    ledger.give(1, 5, "SD 'c'", "3 3");
    ledger.give(1, 6, "SD 'd'", "4 4");
    ledger.give(2, 5, "SD 'e'", "5 5");
    ledger.takeBack(1, returned);
    EXPECT_EQ(ledger.notHandedBack(1, 5), (std::vector<std::string>{"SD 'a'", "SD 'c'"}));
    EXPECT_TRUE(ledger.notHandedBack(1, 5).empty()) << "each is listed once";
    ledger.dropScript(1);
    EXPECT_EQ(ledger.outstanding(), 1u) << "script 2's reply stays";
}

TEST(ReplyLedger, KeepsOnlyABoundedNumberOfHandedBackReplies) {
    ReplyLedger ledger;
    const char* first = ledger.give(1, 1, "SD 'first'", "1 1");
    ledger.takeBack(1, first);
    for (size_t i = 0; i < ReplyLedger::kKeptAfterHandBack; ++i) {
        ledger.takeBack(1, ledger.give(1, 1, "SD 'x'", "1 1"));
    }
    // The first one is forgotten now: its hand-back can no longer be told from a stray pointer.
    const auto late = ledger.takeBack(1, first);
    EXPECT_TRUE(late.outcome == ReplyLedger::Outcome::neverGiven || late.outcome == ReplyLedger::Outcome::twice);
}

}  // namespace
}  // namespace panelhost
