/*
 * Waiting timers and tasks sit in one heap, ordered by due time and then by a running number that
 * settles ties. Each event has an entry in entries_ whose index stays fixed while it waits. The
 * heap holds copies of the sort keys, and the entry records its place there, so a cancel reaches
 * its heap node without a search. timers_ and tasks_ lead from a key or id to the entry, and must
 * drop it whenever the entry is freed, because the index is used again. A due task leaves all of
 * these, while a due timer keeps its entry and moves to its next tick.
 */
#include "panelhost/core/event_schedule.h"

#include <limits>
#include <stdexcept>

namespace panelhost {

namespace {

// now + delay without passing the end of time.
int64_t later(int64_t now, int64_t delay) {
    // Compares by subtracting, since the sum itself could overflow: with now 5 below the maximum
    // and a delay of 10, the result is the maximum.
    if (delay > 0 && now > std::numeric_limits<int64_t>::max() - delay) return std::numeric_limits<int64_t>::max();
    return now + delay;
}

}  // namespace

// Takes the most recently freed entry first and grows entries_ only when none is free. Growing may
// move the entries, so a reference to one must be taken after this call.
uint32_t EventSchedule::newEntry() {
    if (!freeEntries_.empty()) {
        const uint32_t entry = freeEntries_.back();
        freeEntries_.pop_back();
        return entry;
    }
    // kNotWaiting marks an entry that is not in the heap, so no index or place may reach it.
    if (entries_.size() >= kNotWaiting) throw std::length_error("more events waiting than the schedule can hold");
    entries_.emplace_back();
    return static_cast<uint32_t>(entries_.size() - 1);
}

void EventSchedule::freeEntry(uint32_t entry) {
    Entry& e = entries_[entry];
    e.run = nullptr;  // what a cancelled task holds goes now, not when the entry is next used
    e.place = kNotWaiting;
    freeEntries_.push_back(entry);
}

// The heap has four children to a node: half the levels of a binary one,
// and a node's children side by side in memory, which matters once
// thousands of events wait (a timer and a countdown for every automatic).
namespace {
// The children of place p are 4p + 1 to 4p + 4, and the parent of c is (c - 1) / 4: place 2 has
// children 9 to 12, and 12 leads back to 2.
constexpr size_t kChildren = 4;
}  // namespace

// The moving event is held aside while later parents slide down into the gap, then written once.
// Every node that shifts must also update its entry's place, or a later cancel would remove the
// wrong event.
void EventSchedule::siftUp(size_t place) {
    const Waiting moving = heap_[place];
    while (place > 0) {
        const size_t parent = (place - 1) / kChildren;
        if (!earlier(moving, heap_[parent])) break;
        heap_[place] = heap_[parent];
        entries_[heap_[place].entry].place = static_cast<uint32_t>(place);
        place = parent;
    }
    heap_[place] = moving;
    entries_[moving.entry].place = static_cast<uint32_t>(place);
}

void EventSchedule::siftDown(size_t place) {
    const Waiting moving = heap_[place];
    const size_t count = heap_.size();
    for (;;) {
        const size_t first = kChildren * place + 1;
        if (first >= count) break;
        // The last parent may have fewer than four children: with 7 events, place 1 has only 5 and
        // 6.
        const size_t end = first + kChildren < count ? first + kChildren : count;
        size_t child = first;
        for (size_t other = first + 1; other < end; ++other) {
            if (earlier(heap_[other], heap_[child])) child = other;
        }
        if (!earlier(heap_[child], moving)) break;
        heap_[place] = heap_[child];
        entries_[heap_[place].entry].place = static_cast<uint32_t>(place);
        place = child;
    }
    heap_[place] = moving;
    entries_[moving.entry].place = static_cast<uint32_t>(place);
}

void EventSchedule::enqueue(uint32_t entry, int64_t at) {
    Entry& e = entries_[entry];
    e.at = at;
    e.order = ++scheduled_;
    heap_.push_back(Waiting{e.at, e.order, entry});
    e.place = static_cast<uint32_t>(heap_.size() - 1);
    siftUp(heap_.size() - 1);
}

// Takes a new order number as well as a new time, so a restarted timer goes behind events already
// waiting for the same moment.
void EventSchedule::requeue(uint32_t entry, int64_t at) {
    Entry& e = entries_[entry];
    e.at = at;
    e.order = ++scheduled_;
    const size_t place = e.place;
    heap_[place].at = e.at;
    heap_[place].order = e.order;
    // The new time may be earlier or later, so both directions are tried and at most one moves the
    // event. The place is read again because siftUp may have changed it.
    siftUp(place);
    siftDown(entries_[entry].place);
}

// Fills the gap with the heap's last event, which can come from another branch and so may have to
// go up or down. If the removed event was itself last, nothing moves. The caller drops the timer
// or task key.
void EventSchedule::dequeue(uint32_t entry) {
    const size_t place = entries_[entry].place;
    const Waiting last = heap_.back();
    heap_.pop_back();
    if (place < heap_.size()) {
        heap_[place] = last;
        entries_[last.entry].place = static_cast<uint32_t>(place);
        siftUp(place);
        siftDown(entries_[last.entry].place);
    }
    freeEntry(entry);
}

void EventSchedule::startTimer(int script, int32_t timerId, int64_t periodMs, int64_t nowMs) {
    const auto running = timers_.find({script, timerId});
    if (running != timers_.end()) {
        Entry& e = entries_[running->second];
        e.period = periodMs;
        requeue(running->second, later(nowMs, periodMs));
        return;
    }
    const uint32_t entry = newEntry();
    Entry& e = entries_[entry];
    e.isTimer = true;
    e.script = script;
    e.timerId = timerId;
    e.task = 0;
    e.period = periodMs;
    enqueue(entry, later(nowMs, periodMs));
    timerNodes_.assign(timers_, {script, timerId}, entry);
}

void EventSchedule::stopTimer(int script, int32_t timerId) {
    const auto timer = timers_.find({script, timerId});
    if (timer == timers_.end()) return;
    dequeue(timer->second);
    timerNodes_.erase(timers_, timer);
}

void EventSchedule::stopTimers(int script) {
    // Keys sort by script first, so the lowest possible identifier finds the script's first timer
    // and the rest follow it.
    for (auto it = timers_.lower_bound({script, std::numeric_limits<int32_t>::min()});
         it != timers_.end() && it->first.first == script;) {
        dequeue(it->second);
        it = timerNodes_.erase(timers_, it);
    }
}

bool EventSchedule::timerRunning(int script, int32_t timerId) const { return timers_.count({script, timerId}) != 0; }

std::optional<int64_t> EventSchedule::timerPeriod(int script, int32_t timerId) const {
    const auto timer = timers_.find({script, timerId});
    if (timer == timers_.end()) return std::nullopt;
    return entries_[timer->second].period;
}

EventSchedule::TaskId EventSchedule::addTask(int64_t atMs, std::function<void()> task) {
    const TaskId id = ++lastTask_;
    const uint32_t entry = newEntry();
    Entry& e = entries_[entry];
    e.isTimer = false;
    e.script = 0;
    e.timerId = 0;
    e.task = id;
    e.period = 0;
    e.run = std::move(task);
    enqueue(entry, atMs);
    tasks_.add(id, entry);
    return id;
}

void EventSchedule::cancelTask(TaskId task) {
    const uint32_t* found = tasks_.find(task);
    if (found == nullptr) return;
    dequeue(*found);
    tasks_.remove(task);
}

std::optional<int64_t> EventSchedule::nextDue() const {
    if (heap_.empty()) return std::nullopt;
    return heap_.front().at;
}

size_t EventSchedule::firstDue(int64_t limitMs, uint64_t scheduledBy) const {
    constexpr size_t none = static_cast<size_t>(-1);
    if (heap_.empty() || heap_.front().at > limitMs) return none;
    if (heap_.front().order <= scheduledBy) return 0;
    // The earliest was scheduled after the mark (a task that scheduled another
    // at once, in a round of real time): look for the earliest before it.
    // Rare, and then the round is ending, so a look at every event will do.
    size_t best = none;
    for (size_t place = 0; place < heap_.size(); ++place) {
        const Waiting& w = heap_[place];
        if (w.at > limitMs || w.order > scheduledBy) continue;
        if (best == none || earlier(w, heap_[best])) best = place;
    }
    return best;
}

std::optional<EventSchedule::Event> EventSchedule::takeDue(int64_t limitMs, int64_t nowMs, uint64_t scheduledBy) {
    const size_t place = firstDue(limitMs, scheduledBy);
    if (place == static_cast<size_t>(-1)) return std::nullopt;
    const uint32_t entry = heap_[place].entry;
    Entry& e = entries_[entry];
    Event event;
    event.at = e.at;
    event.isTimer = e.isTimer;
    event.script = e.script;
    event.timerId = e.timerId;
    if (e.isTimer) {
        // With a period of 1000 and a tick due at 5000, taking it at 5300 puts the next at 6000.
        // Taken at 7200, 6000 has already passed, so the next is 8200.
        int64_t next = later(e.at, e.period);
        if (next <= nowMs) next = later(nowMs, e.period);
        requeue(entry, next);
    } else {
        // The function is moved out before dequeue clears the entry. By the time the caller runs
        // it, its id is gone, so a task that cancels itself changes nothing.
        event.task = std::move(e.run);
        const TaskId task = e.task;
        dequeue(entry);
        tasks_.remove(task);
    }
    return event;
}

}  // namespace panelhost
