#include "panelhost/soak/random_day.h"

#include <string>
#include <utility>

#include "automatic/timers.h"

namespace panelhost::soak {

namespace {

using scenario::Action;
using scenario::Fault;
using scenario::FaultKind;

constexpr int64_t second = 1000;
constexpr int64_t minute = 60 * second;
constexpr int64_t hour = 60 * minute;

// A simulated recorder's first disk holds four hours, the second three
// when it is put in: a card swapped for a fresh one.
constexpr int64_t freshDisk1Seconds = 4 * 3600;
constexpr int64_t freshDisk2Seconds = 3 * 3600;
// From "reconnecting" to "connected" on the simulated recorder: a link
// fault is not over before then.
constexpr int64_t reconnectLagMs = 1500;

Fault make(FaultKind kind) {
    Fault fault;
    fault.kind = kind;
    return fault;
}

Fault numbered(FaultKind kind, int32_t number) {
    Fault fault = make(kind);
    fault.number = number;
    return fault;
}

Fault texted(FaultKind kind, std::string text, int32_t number = 0) {
    Fault fault = numbered(kind, number);
    fault.text = std::move(text);
    return fault;
}

Fault switched(FaultKind kind, bool on) {
    Fault fault = make(kind);
    fault.on = on;
    return fault;
}

Fault remaining(int32_t disk, int64_t seconds) {
    Fault fault = numbered(FaultKind::remaining, disk);
    fault.seconds = seconds;
    return fault;
}

Fault recordDelay(int64_t ms) {
    Fault fault = make(FaultKind::recordDelay);
    fault.ms = ms;
    return fault;
}

Action faultAction(const Fault& fault) {
    Action action;
    action.kind = Action::Kind::fault;
    action.fault = fault;
    return action;
}

Action studioAction(int status) {
    Action action;
    action.kind = Action::Kind::studio;
    action.text = std::to_string(status);
    return action;
}

bool onAir(int status) { return status == 2 || status == 3; }

}  // namespace

RandomDay::RandomDay(uint64_t seed, uint64_t automatic) : random_(seed, automatic) {
    // The automatic starts up in its first two seconds; the day begins after.
    plan(random_.between(5 * second, 20 * minute), Planned::What::studioChange);
    plan(random_.between(30 * second, 25 * minute), Planned::What::faultArrival);
    plan(random_.between(1 * hour, 3 * hour), Planned::What::topUp);
}

DayStep RandomDay::next() {
    for (;;) {
        Planned planned = planned_.top();
        planned_.pop();
        switch (planned.what) {
            case Planned::What::emit: return std::move(planned.step);
            case Planned::What::studioChange: studioChange(planned.atMs); break;
            case Planned::What::faultArrival: faultArrival(planned.atMs); break;
            case Planned::What::topUp: topUp(planned.atMs); break;
        }
    }
}

void RandomDay::plan(int64_t atMs, Planned::What what, DayStep step) {
    planned_.push(Planned{atMs, order_++, what, std::move(step)});
}

void RandomDay::emit(int64_t atMs, DayStep::Kind kind, Action action, uint64_t fault) {
    DayStep step;
    step.atMs = atMs;
    step.kind = kind;
    step.action = std::move(action);
    step.fault = fault;
    plan(atMs, Planned::What::emit, std::move(step));
}

int64_t RandomDay::dwellMs(int status) {
    switch (status) {
        case 0: return random_.percent(60) ? random_.between(1 * minute, 15 * minute)
                                           : random_.between(15 * minute, 2 * hour);
        case 1: return random_.between(2 * minute, 1 * hour);
        default: return random_.percent(50) ? random_.between(1 * minute, 10 * minute)
                                            : random_.between(10 * minute, 1 * hour);
    }
}

void RandomDay::studioChange(int64_t now) {
    const int from = studio_;
    if (random_.percent(8)) {
        // A flick: another status for a second or less and back, now and
        // then twice over; the programme then goes on where it stood.
        int flick = static_cast<int>(random_.between(0, 2));
        if (flick >= from) ++flick;
        int64_t at = now;
        emit(at, DayStep::Kind::studio, studioAction(flick));
        at += random_.between(1, second);
        emit(at, DayStep::Kind::studio, studioAction(from));
        if (random_.percent(25)) {
            at += random_.between(1, 500);
            emit(at, DayStep::Kind::studio, studioAction(flick));
            at += random_.between(1, 500);
            emit(at, DayStep::Kind::studio, studioAction(from));
        }
        plan(at + random_.between(2 * second, 10 * minute), Planned::What::studioChange);
        return;
    }
    if (random_.percent(4)) {
        // A source that repeats its status.
        emit(now, DayStep::Kind::studio, studioAction(from));
        plan(now + random_.between(1 * second, 5 * minute), Planned::What::studioChange);
        return;
    }
    static const int weights[4][4] = {{0, 55, 30, 15}, {25, 0, 60, 15}, {30, 45, 0, 25}, {35, 50, 15, 0}};
    const int* w = weights[from];
    const int to = static_cast<int>(random_.pick({w[0], w[1], w[2], w[3]}));
    emit(now, DayStep::Kind::studio, studioAction(to));
    studio_ = to;
    // A new request: from off or rehearsal, and a new clip (2 to 3).
    if ((onAir(to) && !onAir(from)) || (from == 2 && to == 3)) goesOnAir(now);
    plan(now + dwellMs(to), Planned::What::studioChange);
}

void RandomDay::goesOnAir(int64_t now) {
    // No input video before the recorder starts (it starts 200 ms after the
    // record command): the retries run, and the video may come back during
    // them or only after they are given up.
    if (random_.percent(15)) {
        fault(now + random_.between(0, 150), video, switched(FaultKind::stuckInPreview, true),
              random_.between(500, 14 * second), {switched(FaultKind::stuckInPreview, false)});
    }
    // Something else while the request or its retries run.
    if (random_.percent(40)) randomFault(now + random_.between(0, 12 * second), true);
    // And while it records.
    if (random_.percent(25)) randomFault(now + random_.between(1 * second, 5 * minute), false);
}

void RandomDay::faultArrival(int64_t now) {
    randomFault(now, false);
    plan(now + random_.between(30 * second, 25 * minute), Planned::What::faultArrival);
}

void RandomDay::topUp(int64_t now) {
    // A full card swapped for a fresh one.
    const int32_t disk = static_cast<int32_t>(random_.between(1, 2));
    const Family media = disk == 1 ? disk1 : disk2;
    const Family time = disk == 1 ? time1 : time2;
    if (busyUntil_[media] <= now && busyUntil_[time] <= now) {
        emit(now, DayStep::Kind::undo, faultAction(texted(FaultKind::disk, "mounted", disk)));
        emit(now, DayStep::Kind::undo, faultAction(remaining(disk, disk == 1 ? freshDisk1Seconds : freshDisk2Seconds)));
    }
    plan(now + random_.between(1 * hour, 3 * hour), Planned::What::topUp);
}

bool RandomDay::fault(int64_t atMs, Family family, const Fault& fault, int64_t holdMs,
                      const std::vector<Fault>& undo) {
    if (family != noFamily && busyUntil_[family] > atMs) return false;
    const uint64_t number = ++faults_;
    emit(atMs, DayStep::Kind::fault, faultAction(fault), number);
    for (const Fault& back : undo) emit(atMs + holdMs, DayStep::Kind::undo, faultAction(back), number);
    if (family != noFamily) busyUntil_[family] = atMs + holdMs + reconnectLagMs;
    return true;
}

void RandomDay::randomFault(int64_t at, bool aimed) {
    // disconnect, connection text, eject, low time, active disk, no video,
    // no answer, lose control, operator, transport text, record delay, late tick
    const size_t kind = aimed ? random_.pick({4, 1, 3, 3, 0, 8, 6, 4, 6, 1, 6, 5})
                              : random_.pick({8, 4, 6, 5, 3, 6, 5, 5, 8, 3, 4, 4});
    const int32_t disk = static_cast<int32_t>(random_.between(1, 2));
    switch (kind) {
        case 0:
            fault(at, link, make(FaultKind::disconnect), random_.between(1 * second, aimed ? 20 * second : 10 * minute),
                  {make(FaultKind::reconnect)});
            break;
        case 1: {
            static const char* const texts[] = {"offline", "Connected", "", "reconnecting", "error 42"};
            fault(at, link, texted(FaultKind::connection, texts[random_.between(0, 4)]),
                  random_.between(1 * second, 5 * minute), {texted(FaultKind::connection, "connected")});
            break;
        }
        case 2:
            fault(at, disk == 1 ? disk1 : disk2,
                  texted(FaultKind::disk, random_.percent(75) ? "empty" : "mounting", disk),
                  random_.between(1 * second, 10 * minute), {texted(FaultKind::disk, "mounted", disk)});
            break;
        case 3:
            fault(at, disk == 1 ? time1 : time2, remaining(disk, random_.between(0, 900)),
                  random_.between(10 * second, 30 * minute),
                  {remaining(disk, disk == 1 ? freshDisk1Seconds : freshDisk2Seconds)});
            break;
        case 4:
            // Refused while the recorder records or starts to.
            fault(at, noFamily, numbered(FaultKind::activeDisk, disk), 0, {});
            break;
        case 5:
            fault(at, video, switched(FaultKind::stuckInPreview, true),
                  aimed ? random_.between(200, 14 * second) : random_.between(200, 3 * minute),
                  {switched(FaultKind::stuckInPreview, false)});
            break;
        case 6:
            fault(at, answers, switched(FaultKind::noAnswer, true),
                  aimed ? random_.between(200, 15 * second) : random_.between(200, 3 * minute),
                  {switched(FaultKind::noAnswer, false)});
            break;
        case 7:
            fault(at, control, make(FaultKind::loseControl),
                  random_.between(1 * second, aimed ? 40 * second : 5 * minute), {make(FaultKind::regainControl)});
            break;
        case 8: {
            static const char* const states[] = {"play", "playloop", "forward", "rewind", "stopped", "preview", "record"};
            const char* state = states[random_.pick({3, 1, 1, 1, 4, 2, 4})];
            if (std::string(state) == "record") {
                // Refused when the recorder records or cannot start; an
                // operator who records stops again later.
                fault(at, operatorRecording, texted(FaultKind::operate, state),
                      random_.between(10 * second, 20 * minute), {texted(FaultKind::operate, "stopped")});
            } else {
                fault(at, noFamily, texted(FaultKind::operate, state), 0, {});
            }
            break;
        }
        case 9: {
            // A text the automatic does not know stays in the transport slot
            // until the driver publishes its state afresh: here by taking its
            // infodriver again at once, as a restarted driver does.
            static const char* const texts[] = {"jog", "Record", "shuttle", ""};
            fault(at, control, texted(FaultKind::transport, texts[random_.between(0, 3)]),
                  random_.between(500, 2 * minute), {make(FaultKind::loseControl), make(FaultKind::regainControl)});
            break;
        }
        case 10:
            fault(at, delay, recordDelay(aimed ? random_.between(2500, 6 * second) : random_.between(0, 6 * second)),
                  random_.between(1 * minute, 30 * minute), {recordDelay(200)});
            break;
        default: {
            static const int32_t timers[] = {recordRetryTimer, transportResponseTimer, restartDelayTimer,
                                             mediaCheckTimer};
            fault(at, noFamily, numbered(FaultKind::lateTick, timers[random_.between(0, 3)]), 0, {});
            break;
        }
    }
}

}  // namespace panelhost::soak
