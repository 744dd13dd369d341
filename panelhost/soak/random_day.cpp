#include "panelhost/soak/random_day.h"

#include <string>
#include <utility>

namespace panelhost::soak {

namespace {

using scenario::Action;
using scenario::Fault;

constexpr int64_t second = 1000;
constexpr int64_t minute = 60 * second;
constexpr int64_t hour = 60 * minute;

// From "reconnecting" to "connected" on the simulated recorder: a link
// fault is not over before then.
constexpr int64_t reconnectLagMs = 1500;

// The day's stream, as the fault table's makers draw from it.
class StreamDraw final : public FaultDraw {
public:
    explicit StreamDraw(RandomStream& stream) : stream_(stream) {}
    int64_t between(int64_t low, int64_t high) override { return stream_.between(low, high); }
    bool percent(int percent) override { return stream_.percent(percent); }
    size_t pick(const std::vector<int>& weights) override { return stream_.pick(weights); }

private:
    RandomStream& stream_;
};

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
    for (const FaultSpec& spec : faultTable()) {
        aimedWeights_.push_back(spec.soak.make != nullptr ? spec.soak.aimedWeight : 0);
        anyTimeWeights_.push_back(spec.soak.make != nullptr ? spec.soak.anyTimeWeight : 0);
    }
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
        const int64_t at = now + random_.between(0, 150);
        SoakFault noVideo{Fault::make("stuck-in-preview", {{1, {}}}), "video", random_.between(500, 14 * second),
                          {Fault::make("stuck-in-preview", {{0, {}}})}};
        fault(at, noVideo);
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
    const std::string number = std::to_string(disk);
    if (busyUntil_["disk " + number] <= now && busyUntil_["time " + number] <= now) {
        emit(now, DayStep::Kind::undo, faultAction(Fault::make("disk", {{disk, {}}, {0, "mounted"}})));
        emit(now, DayStep::Kind::undo,
             faultAction(Fault::make("remaining", {{disk, {}}, {freshDiskSeconds(disk), {}}})));
    }
    plan(now + random_.between(1 * hour, 3 * hour), Planned::What::topUp);
}

bool RandomDay::fault(int64_t atMs, const SoakFault& fault) {
    const bool family = !fault.family.empty();
    if (family && busyUntil_[fault.family] > atMs) return false;
    const uint64_t number = ++faults_;
    emit(atMs, DayStep::Kind::fault, faultAction(fault.fault), number);
    for (const Fault& back : fault.undo) emit(atMs + fault.holdMs, DayStep::Kind::undo, faultAction(back), number);
    if (family) busyUntil_[fault.family] = atMs + fault.holdMs + reconnectLagMs;
    return true;
}

void RandomDay::randomFault(int64_t at, bool aimed) {
    const size_t row = random_.pick(aimed ? aimedWeights_ : anyTimeWeights_);
    StreamDraw draw(random_);
    fault(at, faultTable()[row].soak.make(draw, aimed));
}

}  // namespace panelhost::soak
