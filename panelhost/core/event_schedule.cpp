#include "panelhost/core/event_schedule.h"

#include <limits>

namespace panelhost {

namespace {

// now + delay without passing the end of time.
int64_t later(int64_t now, int64_t delay) {
    if (delay > 0 && now > std::numeric_limits<int64_t>::max() - delay) return std::numeric_limits<int64_t>::max();
    return now + delay;
}

}  // namespace

void EventSchedule::startTimer(int script, int32_t timerId, int64_t periodMs, int64_t nowMs) {
    stopTimer(script, timerId);
    Timer timer;
    timer.period = periodMs;
    timer.key = nextKey(later(nowMs, periodMs));
    queue_[timer.key] = Entry{true, script, timerId, 0, nullptr};
    timers_[{script, timerId}] = timer;
}

void EventSchedule::stopTimer(int script, int32_t timerId) {
    const auto timer = timers_.find({script, timerId});
    if (timer == timers_.end()) return;
    queue_.erase(timer->second.key);
    timers_.erase(timer);
}

void EventSchedule::stopTimers(int script) {
    for (auto it = timers_.lower_bound({script, std::numeric_limits<int32_t>::min()});
         it != timers_.end() && it->first.first == script;) {
        queue_.erase(it->second.key);
        it = timers_.erase(it);
    }
}

bool EventSchedule::timerRunning(int script, int32_t timerId) const { return timers_.count({script, timerId}) != 0; }

std::optional<int64_t> EventSchedule::timerPeriod(int script, int32_t timerId) const {
    const auto timer = timers_.find({script, timerId});
    if (timer == timers_.end()) return std::nullopt;
    return timer->second.period;
}

EventSchedule::TaskId EventSchedule::addTask(int64_t atMs, std::function<void()> task) {
    const TaskId id = ++lastTask_;
    const Key key = nextKey(atMs);
    queue_[key] = Entry{false, 0, 0, id, std::move(task)};
    tasks_[id] = key;
    return id;
}

void EventSchedule::cancelTask(TaskId task) {
    const auto found = tasks_.find(task);
    if (found == tasks_.end()) return;
    queue_.erase(found->second);
    tasks_.erase(found);
}

std::optional<int64_t> EventSchedule::nextDue() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
}

std::optional<EventSchedule::Event> EventSchedule::takeDue(int64_t limitMs, int64_t nowMs, uint64_t scheduledBy) {
    auto first = queue_.begin();
    while (first != queue_.end() && first->first.first <= limitMs && first->first.second > scheduledBy) ++first;
    if (first == queue_.end() || first->first.first > limitMs) return std::nullopt;
    Event event;
    event.at = first->first.first;
    event.isTimer = first->second.isTimer;
    event.script = first->second.script;
    event.timerId = first->second.timerId;
    event.task = std::move(first->second.run);
    const TaskId task = first->second.task;
    queue_.erase(first);
    if (event.isTimer) {
        Timer& timer = timers_[{event.script, event.timerId}];
        int64_t next = later(event.at, timer.period);
        if (next <= nowMs) next = later(nowMs, timer.period);
        timer.key = nextKey(next);
        queue_[timer.key] = Entry{true, event.script, event.timerId, 0, nullptr};
    } else {
        tasks_.erase(task);
    }
    return event;
}

}  // namespace panelhost
