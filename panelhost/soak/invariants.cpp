#include "panelhost/soak/invariants.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "deckcue/hyperdeck_slot_map.h"
#include "panelhost/core/host_command.h"
#include "panelhost/scenario/calendar_time.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/soak/log_tail.h"

namespace panelhost::soak {

namespace {

namespace slots = hyperdeck_slot_map;

constexpr int64_t longAgo = std::numeric_limits<int64_t>::min() / 4;

// The studio's values and the flag's codes as the facility defines them.
constexpr int studioNone = -1;
constexpr int studioRehearse = 1;
constexpr int studioTransmit = 2;
constexpr int studioTransmitNewClip = 3;
bool onAir(int studio) { return studio == studioTransmit || studio == studioTransmitNewClip; }

// A failure the flag can show: every code but 0 (all well) and 7 (a warning
// of low record time).
bool failureCode(const std::optional<std::string>& flag) {
    return flag && flag->size() == 1 && (*flag)[0] >= '1' && (*flag)[0] <= '8' && (*flag)[0] != '7';
}
bool saysAllWell(const std::optional<std::string>& flag) { return flag && *flag == "0"; }

bool equalsIgnoringCase(std::string_view text, const char* lower) {
    const size_t length = std::strlen(lower);
    if (text.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lower[i])) return false;
    }
    return true;
}

// A studio value read as a number: blanks, a sign and the digits that
// follow them ("two" reads as 0, "2x" as 2), as the studio's integer is read.
int numberAsRead(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < 100) value = value * 10 + (text[i] - '0');
    }
    return static_cast<int>(negative ? -value : value);
}

// A reported message that is a line of the log: it ends in its line end.
std::optional<std::string> loggedLineOf(const std::string& message) {
    if (message.empty() || message.back() != '\n') return std::nullopt;
    size_t end = message.size() - 1;
    if (end > 0 && message[end - 1] == '\r') --end;
    return message.substr(0, end);
}

std::string flagText(const std::optional<std::string>& flag) {
    return flag ? quotedForMessage(*flag) : std::string("nothing (never written)");
}

enum class Role { studio, transportSlot, connectionSlot };

// A condition that holds or not, and since when.
struct Level {
    bool value = false;
    int64_t sinceMs = 0;
    bool set(bool now, int64_t at) {
        if (now == value) return false;
        value = now;
        sinceMs = at;
        return true;
    }
};

// The windows a promise is checked over; one breach is said per window.
enum Window : size_t { p1, p2, p3OnAir, p3Comms, p3Driver, p4, windowCount };

}  // namespace

const char* invariantText(Invariant invariant) {
    switch (invariant) {
        case Invariant::hostContract: return "the host contract holds";
        case Invariant::rehearsalNotRecorded: return "P1 the recorder does not record a rehearsal";
        case Invariant::onAirRecorded: return "P2 the recorder records on air when it can";
        case Invariant::flagHonest:
            return "P3 the error flag is not 0 while nothing records on air or a comms or driver condition stands";
        case Invariant::failureShown: return "P4 the error flag shows a failure when nothing records on air";
        case Invariant::recordCommandRate: return "P5 at most one record command per 500 ms over any 10 s";
        case Invariant::reportedLinesLogged: return "every reported line is in the log, in order";
    }
    return "?";
}

Coverage& Coverage::operator+=(const Coverage& other) {
    onAirMs += other.onAirMs;
    recordableMs += other.recordableMs;
    recordedMs += other.recordedMs;
    return *this;
}

struct InvariantChecker::Tracked {
    WatchedAutomatic where;
    ScriptId script = kNoScript;
    // Its places in the checker's lists.
    bool touched = false;
    bool unreported = false;
    bool waitingForLog = false;
    size_t heapIndex = 0;
    int64_t deadlineMs = std::numeric_limits<int64_t>::max();
    std::string instanceEvent;  // the host's event for the parent message that gives the instance
    bool given = false;         // the promises apply from givenMs
    int64_t givenMs = 0;
    bool followed = true;       // it has registered no device but its own

    // The studio as its slot reads (0 to 3), since when; when it last went
    // on air from off or rehearse, and its last change 2 to 3 since then.
    int studio = studioNone;
    int64_t studioSinceMs = 0;
    int64_t onAirSinceMs = 0;
    std::optional<int64_t> newClipMs;

    // The recorder's slots, for a recorder without a RecorderState.
    std::string transportSlot;
    std::string connectionSlot;

    // What the automatic wrote to its error outputs.
    std::optional<std::string> flag;
    int64_t flagSinceMs = 0;
    std::string message;
    std::vector<int64_t> recordTimes;  // the last record commands, a ring
    size_t recordNext = 0;
    uint64_t recordsWritten = 0;

    // The recorder, read at every check.
    Level recording;
    Level takes;        // takes commands
    Level able;         // takes commands and can record
    Level commsDown;    // link down, the driver in control (so the automatic is told)
    Level driverOut;    // the driver does not control the infodriver
    int64_t outStartMs = longAgo;
    // When the automatic could first know that the recorder stopped: at
    // once, or for a stop while the driver was out, when it came back or
    // the watchdog could have seen it go (blind until then).
    int64_t notRecordingSeenMs = 0;
    bool stopUnseen = false;
    bool operatorRecording = false;
    uint64_t operatorActions = 0;  // the recorder's count when last sampled
    bool toldOfChanges = false;  // its RecorderState says when it changes
    bool sampledOnAir = false;
    int64_t sampledMs = 0;
    Coverage coverage;

    // The start of the window each promise last broke in.
    std::array<std::optional<int64_t>, windowCount> brokenIn;

    // reportedLinesLogged: reported, not yet found in the log
    std::deque<LoggedLine> unlogged;

    int64_t detectionEnd(int64_t detectionMs) const { return std::max(outStartMs, givenMs) + detectionMs; }
};

struct InvariantChecker::SlotIndex {
    struct Watcher {
        Tracked* automatic;
        Role role;
    };
    static uint64_t key(int32_t device, int32_t slot) {
        return (uint64_t{static_cast<uint32_t>(device)} << 32) | static_cast<uint32_t>(slot);
    }
    // The slots read for what they say, and the recorders' devices, any of
    // whose slots is a change of that recorder.
    std::unordered_map<uint64_t, std::vector<Watcher>> bySlot;
    std::unordered_map<int32_t, std::vector<Tracked*>> byRecorder;
};

namespace {

// One window of a promise: open since startMs, broken once it has been
// open longer than boundMs.
struct Open {
    bool open = false;
    int64_t startMs = 0;
    int64_t boundMs = 0;
};

int64_t latest(std::initializer_list<int64_t> times) { return std::max(times); }

// The deadline heap: a binary min-heap of automatics by deadlineMs, each
// knowing its place, so that one automatic's deadline moves in log time.
template <typename T>
void swapPlaces(std::vector<T*>& heap, size_t a, size_t b) {
    std::swap(heap[a], heap[b]);
    heap[a]->heapIndex = a;
    heap[b]->heapIndex = b;
}

template <typename T>
void siftUp(std::vector<T*>& heap, size_t i) {
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (heap[parent]->deadlineMs <= heap[i]->deadlineMs) return;
        swapPlaces(heap, i, parent);
        i = parent;
    }
}

template <typename T>
void siftDown(std::vector<T*>& heap, size_t i) {
    for (;;) {
        const size_t left = 2 * i + 1;
        if (left >= heap.size()) return;
        size_t least = left;
        if (left + 1 < heap.size() && heap[left + 1]->deadlineMs < heap[left]->deadlineMs) least = left + 1;
        if (heap[i]->deadlineMs <= heap[least]->deadlineMs) return;
        swapPlaces(heap, i, least);
        i = least;
    }
}

constexpr int64_t noDeadline = std::numeric_limits<int64_t>::max();

}  // namespace

InvariantChecker::InvariantChecker(const Clock& clock, uint64_t seed, scenario::CalendarStart calendar,
                                   InvariantBounds bounds)
    : clock_(clock), seed_(seed), calendar_(calendar), bounds_(bounds), slots_(std::make_unique<SlotIndex>()) {
    if (bounds_.recordCommands < 1) bounds_.recordCommands = 1;
}

InvariantChecker::~InvariantChecker() = default;

size_t InvariantChecker::watch(const WatchedAutomatic& automatic) {
    auto tracked = std::make_unique<Tracked>();
    Tracked* t = tracked.get();
    t->where = automatic;
    t->instanceEvent = "parent message " + quotedForMessage("instance=" + automatic.name);
    t->recordTimes.assign(static_cast<size_t>(bounds_.recordCommands), 0);
    const int64_t now = clock_.nowMs();
    t->studioSinceMs = now;
    t->sampledMs = now;
    for (Level* level : {&t->recording, &t->takes, &t->able, &t->commsDown, &t->driverOut}) level->sinceMs = now;
    automatics_.push_back(std::move(tracked));
    auto add = [&](int32_t device, int32_t slot, Role role) {
        slots_->bySlot[SlotIndex::key(device, slot)].push_back({t, role});
    };
    add(automatic.studio.device, automatic.studio.slot, Role::studio);
    if (automatic.recorder == nullptr) {
        add(automatic.recorderDevice, automatic.recorderOffset + slots::transportSlot, Role::transportSlot);
        add(automatic.recorderDevice, automatic.recorderOffset + slots::connectionSlot, Role::connectionSlot);
    }
    if (automatic.recorder != nullptr) t->toldOfChanges = automatic.recorder->onChange([this, t] { touch(*t); });
    // A recorder that does not say when it changes shows it in its slots.
    if (!t->toldOfChanges) slots_->byRecorder[automatic.recorderDevice].push_back(t);
    // Room for every automatic in every list, so that checks allocate nothing.
    touched_.reserve(automatics_.size());
    unreported_.reserve(automatics_.size());
    waitingForLog_.reserve(automatics_.size());
    t->heapIndex = deadlines_.size();
    deadlines_.push_back(t);
    refresh(*t, now);
    return automatics_.size() - 1;
}

void InvariantChecker::bind(size_t automatic, ScriptId script) {
    Tracked& t = *automatics_.at(automatic);
    if (t.script != kNoScript) scripts_.erase(t.script);
    t.script = script;
    scripts_[script] = &t;
}

void InvariantChecker::watchLog(const std::string& path) { log_ = std::make_unique<LogTail>(path); }

void InvariantChecker::operatorRecorded(size_t automatic) {
    Tracked& t = *automatics_.at(automatic);
    t.operatorRecording = true;
    touch(t);
}

void InvariantChecker::changed(size_t automatic) { touch(*automatics_.at(automatic)); }

void InvariantChecker::touch(Tracked& t) {
    if (t.touched) return;
    t.touched = true;
    touched_.push_back(&t);
}

const std::string& InvariantChecker::name(size_t automatic) const { return automatics_.at(automatic)->where.name; }

Coverage InvariantChecker::coverage(size_t automatic) const {
    // What was counted, and the time since the automatic was last read, as
    // it stood then (nothing has changed it since, or it would have been).
    const Tracked& t = *automatics_.at(automatic);
    Coverage c = t.coverage;
    const int64_t ran = lastCheckMs_ - t.sampledMs;
    if (t.given && t.sampledOnAir && ran > 0) {
        c.onAirMs += ran;
        if (t.able.value || t.recording.value) c.recordableMs += ran;
        if (t.recording.value) c.recordedMs += ran;
    }
    return c;
}

Coverage InvariantChecker::totalCoverage() const {
    Coverage total;
    for (size_t i = 0; i < automatics_.size(); ++i) total += coverage(i);
    return total;
}

InvariantChecker::Tracked* InvariantChecker::byScript(ScriptId id) {
    const auto found = scripts_.find(id);
    return found == scripts_.end() ? nullptr : found->second;
}

// --- What the facility sees --------------------------------------------------

void InvariantChecker::onSlotChanged(int32_t device, int32_t slot, const std::string& value) {
    const auto recorders = slots_->byRecorder.find(device);
    if (recorders != slots_->byRecorder.end()) {
        for (Tracked* t : recorders->second) {
            const int64_t relative = int64_t{slot} - t->where.recorderOffset;
            if ((relative >= slots::firstStatusSlot && relative <= slots::lastRelativeSlot) ||
                slot == slots::watchdogSlot) {
                touch(*t);
            }
        }
    }
    const auto found = slots_->bySlot.find(SlotIndex::key(device, slot));
    if (found == slots_->bySlot.end()) return;
    const int64_t now = clock_.nowMs();
    for (const SlotIndex::Watcher& watcher : found->second) {
        Tracked& t = *watcher.automatic;
        touch(t);
        switch (watcher.role) {
            case Role::studio: onStudio(t, value, now); break;
            case Role::transportSlot: t.transportSlot = value; break;
            case Role::connectionSlot: t.connectionSlot = value; break;
        }
    }
}

void InvariantChecker::onStudio(Tracked& t, const std::string& value, int64_t now) {
    // A value outside 0 to 3 says nothing of the studio; the same value
    // again changes nothing.
    const int status = numberAsRead(value);
    if (status < 0 || status > studioTransmitNewClip || status == t.studio) return;
    const int from = t.studio;
    t.studio = status;
    t.studioSinceMs = now;
    if (onAir(status) && !onAir(from)) {
        t.onAirSinceMs = now;
        t.newClipMs.reset();
    }
    if (from == studioTransmit && status == studioTransmitNewClip) t.newClipMs = now;
}

void InvariantChecker::onScriptEvent(ScriptId id, const std::string& what) {
    Tracked* t = byScript(id);
    if (t == nullptr || t->given || what != t->instanceEvent) return;
    t->given = true;
    t->givenMs = clock_.nowMs();
    touch(*t);
}

void InvariantChecker::onHostError(ScriptId id, const std::string& message) {
    const Tracked* t = byScript(id);
    breaks(Invariant::hostContract, t != nullptr ? t->where.name : std::string("host"),
           "the host reported: " + message);
}

// --- What the automatic writes ---------------------------------------------------

void InvariantChecker::onCommand(ScriptId id, const std::string& text, int32_t mode) {
    if (mode != 0 || text.size() < 3 || text[0] != 'I' || text[2] != ' ' || (text[1] != 'W' && text[1] != 'R')) return;
    Tracked* t = byScript(id);
    if (t == nullptr) return;
    const ParsedCommandView parsed = parseHostCommandView(text);
    if (!parsed.command) return;  // the host says so: the host contract
    const int64_t now = clock_.nowMs();
    touch(*t);
    if (const auto* write = std::get_if<InfoWriteView>(&*parsed.command)) {
        onWrite(*t, write->device, write->slot, write->value, now);
        return;
    }
    const auto* registration = std::get_if<InfoRegisterCommand>(&*parsed.command);
    if (registration == nullptr || !t->followed) return;
    // Its own devices: the recorder's status range, clip count and watchdog
    // slot, and the studio slot. Anything else is another instance's.
    const WatchedAutomatic& w = t->where;
    const bool recorder = registration->device == w.recorderDevice &&
                          (registration->first == w.recorderOffset + slots::firstStatusSlot ||
                           registration->first == w.recorderOffset + slots::clipCountSlot ||
                           registration->first == slots::watchdogSlot);
    const bool studio = registration->device == w.studio.device && registration->first == w.studio.slot;
    if (!recorder && !studio) t->followed = false;
}

void InvariantChecker::onWrite(Tracked& t, int32_t device, int32_t slot, std::string_view value, int64_t now) {
    const WatchedAutomatic& w = t.where;
    if (device == w.recorderDevice) {
        if (slot == w.recorderOffset + slots::recordSlot) onRecordCommand(t, now);
        if (slot == w.recorderOffset + slots::transportSlot && value == slots::stopCommand) ++counts_.stopCommands;
    }
    if (device == w.errorFlag.device && slot == w.errorFlag.slot) {
        if (!t.flag || *t.flag != value) {
            t.flag = std::string(value);
            t.flagSinceMs = now;
        }
    }
    if (device == w.errorMessage.device && slot == w.errorMessage.slot) {
        t.message.assign(value.data(), value.size());
        // The automatic writes the flag, then the message: a report.
        onReport(t, now);
    }
}

void InvariantChecker::onRecordCommand(Tracked& t, int64_t now) {
    ++counts_.recordCommands;
    // The ring holds the last recordCommands commands; the one it is about
    // to overwrite is the one recordCommands before this.
    const size_t most = t.recordTimes.size();
    const int64_t earlier = t.recordTimes[t.recordNext];
    const bool full = t.recordsWritten >= most;
    t.recordTimes[t.recordNext] = now;
    t.recordNext = (t.recordNext + 1) % most;
    ++t.recordsWritten;
    const int64_t within = bounds_.recordWindowMs - bounds_.recordGraceMs;
    if (!full || now - earlier >= within) return;
    breaks(Invariant::recordCommandRate, t.where.name,
           std::to_string(most + 1) + " record commands to the recorder from " + when(earlier) + " to " + when(now) +
               ", less than " + scenario::formatDuration(within) + " apart (at most " + std::to_string(most) +
               " in any " + scenario::formatDuration(bounds_.recordWindowMs) + ", " +
               scenario::formatDuration(bounds_.recordGraceMs) + " of it for a timer that catches up)");
}

void InvariantChecker::onReport(Tracked& t, int64_t now) {
    if (saysAllWell(t.flag) && t.message == "Recording") ++counts_.confirmed;
    if (failureCode(t.flag)) ++counts_.reported;
    if (log_) {
        if (std::optional<std::string> line = loggedLineOf(t.message)) {
            t.unlogged.push_back(LoggedLine{std::move(*line), now});
            if (!t.waitingForLog) {
                t.waitingForLog = true;
                waitingForLog_.push_back(&t);
            }
        }
    }
}

// --- The recorder -------------------------------------------------------------------

void InvariantChecker::sample(Tracked& t, int64_t now) {
    // Coverage of the time since the last look, as things stood then.
    const int64_t ran = now - t.sampledMs;
    if (t.given && t.sampledOnAir && ran > 0) {
        t.coverage.onAirMs += ran;
        if (t.able.value || t.recording.value) t.coverage.recordableMs += ran;
        if (t.recording.value) t.coverage.recordedMs += ran;
    }
    t.sampledMs = now;
    t.sampledOnAir = onAir(t.studio);

    const RecorderState* r = t.where.recorder;
    const bool linkUp = r != nullptr ? r->linkUp()
                                     : t.connectionSlot.empty() || equalsIgnoringCase(t.connectionSlot, "connected");
    const bool inControl = r == nullptr || r->inControl();
    const bool takes = r != nullptr && r->takesCommands();
    const bool records = r != nullptr ? r->recording() : t.transportSlot == slots::transportTexts[2];
    if (t.driverOut.set(!inControl, now)) {
        if (!inControl) {
            t.outStartMs = now;
        } else if (t.stopUnseen) {
            // Back: the driver publishes the deck as it stands.
            t.notRecordingSeenMs = std::max(t.recording.sinceMs, std::min(now, t.detectionEnd(bounds_.driverDetectionMs)));
            t.stopUnseen = false;
        }
    }
    t.commsDown.set(inControl && !linkUp, now);
    t.takes.set(takes, now);
    t.able.set(takes && r->canRecord(), now);
    // An operator's action at the deck starts P2's time anew: the deck is
    // in a state of the operator's making, which the automatic meets now.
    if (r != nullptr && r->operatorActions() != t.operatorActions) {
        t.operatorActions = r->operatorActions();
        if (t.able.value) t.able.sinceMs = now;
    }
    if (t.recording.set(records, now)) {
        if (records) {
            t.stopUnseen = false;
        } else {
            t.operatorRecording = false;
            t.stopUnseen = !inControl;
            t.notRecordingSeenMs = now;
        }
    }
    // A recorder cut off from its deck or its infodriver changes without a
    // word: read at every check while it is.
    const bool unreported = r != nullptr && !t.toldOfChanges && (!linkUp || !inControl);
    if (unreported && !t.unreported) unreported_.push_back(&t);
    t.unreported = unreported;
}

// --- Checks ---------------------------------------------------------------------

void InvariantChecker::check() {
    ++counts_.checks;
    const int64_t now = clock_.nowMs();
    for (const std::unique_ptr<Tracked>& t : automatics_) refresh(*t, now);
    for (Tracked* t : touched_) t->touched = false;
    touched_.clear();
    checkLog(now);
    lastCheckMs_ = now;
}

void InvariantChecker::checkChanged() {
    ++counts_.checks;
    const int64_t now = clock_.nowMs();
    for (Tracked* t : touched_) {
        t->touched = false;
        refresh(*t, now);
    }
    touched_.clear();
    for (size_t i = 0; i < unreported_.size();) {
        Tracked& t = *unreported_[i];
        refresh(t, now);
        if (t.unreported) {
            ++i;
        } else {
            unreported_[i] = unreported_.back();
            unreported_.pop_back();
        }
    }
    // A window due now breaks as it is checked, so the next deadline is later.
    while (!deadlines_.empty() && deadlines_.front()->deadlineMs <= now) refresh(*deadlines_.front(), now);
    checkLog(now);
    lastCheckMs_ = now;
}

void InvariantChecker::refresh(Tracked& t, int64_t now) {
    sample(t, now);
    checkPromises(t, now);
}

void InvariantChecker::placeDeadline(Tracked& t, int64_t deadlineMs) {
    if (deadlineMs == t.deadlineMs) return;
    const bool earlier = deadlineMs < t.deadlineMs;
    t.deadlineMs = deadlineMs;
    if (earlier) {
        siftUp(deadlines_, t.heapIndex);
    } else {
        siftDown(deadlines_, t.heapIndex);
    }
}

struct InvariantChecker::Windows {
    std::array<Open, windowCount> open;
};

void InvariantChecker::windowsOf(const Tracked& t, Windows& windows) const {
    std::array<Open, windowCount>& w = windows.open;
    w = {};
    if (!t.followed || !t.given) return;
    const InvariantBounds& b = bounds_;
    const bool air = onAir(t.studio);
    // A new clip's window opens when the automatic asks for it.
    const int64_t airStart = std::max({t.onAirSinceMs, t.newClipMs ? *t.newClipMs + b.newClipGapMs : longAgo,
                                       t.givenMs});
    const int64_t notRecording =
        t.stopUnseen ? std::max(t.recording.sinceMs, t.detectionEnd(b.driverDetectionMs)) : t.notRecordingSeenMs;
    const bool recording = t.recording.value;
    if (t.studio == studioRehearse && recording && !t.operatorRecording && t.takes.value) {
        w[p1] = {true, latest({t.studioSinceMs, t.takes.sinceMs, t.givenMs}), b.graceMs};
    }
    if (air && t.able.value && !recording) {
        const int64_t startDelay = t.where.recorder != nullptr ? t.where.recorder->startDelayMs() : 0;
        w[p2] = {true, latest({airStart, t.able.sinceMs, notRecording}), std::max(b.graceMs, startDelay + b.startSlackMs)};
    }
    if (saysAllWell(t.flag)) {
        const int64_t zero = std::max(t.flagSinceMs, t.givenMs);
        if (air && !recording) w[p3OnAir] = {true, latest({zero, airStart, notRecording}), b.graceMs};
        if (t.commsDown.value) w[p3Comms] = {true, latest({zero, t.commsDown.sinceMs}), b.graceMs};
        if (t.driverOut.value) w[p3Driver] = {true, std::max(zero, t.detectionEnd(b.driverDetectionMs)), b.graceMs};
    }
    if (air && !recording && !failureCode(t.flag)) w[p4] = {true, std::max(airStart, notRecording), b.failureShownMs};
}

void InvariantChecker::checkPromises(Tracked& t, int64_t now) {
    Windows windows;
    windowsOf(t, windows);
    const std::array<Open, windowCount>& w = windows.open;
    const InvariantBounds& b = bounds_;
    for (size_t i = 0; i < windowCount; ++i) {
        const Open& o = w[i];
        if (!o.open || now - o.startMs <= o.boundMs || t.brokenIn[i] == o.startMs) continue;
        t.brokenIn[i] = o.startMs;
        const std::string bound = scenario::formatDuration(o.boundMs);
        const std::string studio = "the studio at " + std::to_string(t.studio);
        switch (static_cast<Window>(i)) {
            case p1:
                breaks(Invariant::rehearsalNotRecorded, t.where.name,
                       "the recorder records with the studio at 1 (rehearse) since " + when(t.studioSinceMs) +
                           ", taking commands since " + when(t.takes.sinceMs) + ", recording since " +
                           when(t.recording.sinceMs) + ", and no operator started it: still recording " + bound +
                           " after the later of the first two");
                break;
            case p2:
                breaks(Invariant::onAirRecorded, t.where.name,
                       studio + " (on air since " + when(t.onAirSinceMs) +
                           (t.newClipMs ? ", a new clip asked for at " + when(*t.newClipMs) : std::string()) +
                           "), the recorder taking commands and able to record since " + when(t.able.sinceMs) +
                           " and not recording since " + when(t.recording.sinceMs) + ": not recording " + bound +
                           " after the last of them; the error flag says " + flagText(t.flag));
                break;
            case p3OnAir:
                breaks(Invariant::flagHonest, t.where.name,
                       "the error flag has said 0 (" + quotedForMessage(t.message) + ") since " +
                           when(t.flagSinceMs) + " with " + studio + " (on air since " + when(t.onAirSinceMs) +
                           ") and the recorder not recording since " + when(t.recording.sinceMs) + ", for more than " +
                           bound + " of both");
                break;
            case p3Comms:
                breaks(Invariant::flagHonest, t.where.name,
                       "the error flag has said 0 (" + quotedForMessage(t.message) + ") since " +
                           when(t.flagSinceMs) + " while the recorder's link has been down since " +
                           when(t.commsDown.sinceMs) + " (its driver in control), for more than " + bound +
                           " of both");
                break;
            case p3Driver:
                breaks(Invariant::flagHonest, t.where.name,
                       "the error flag has said 0 (" + quotedForMessage(t.message) + ") since " +
                           when(t.flagSinceMs) + " while the recorder's driver has not controlled its infodriver since " +
                           when(t.outStartMs) + ", for more than " + bound + " past " +
                           scenario::formatDuration(b.driverDetectionMs) + " after that (the watchdog's period)");
                break;
            case p4:
                breaks(Invariant::failureShown, t.where.name,
                       studio + " (on air since " + when(t.onAirSinceMs) + ") and the recorder not recording since " +
                           when(t.recording.sinceMs) + ", more than " + bound + ", and the error flag says " +
                           flagText(t.flag) + " (" + quotedForMessage(t.message) + "), no failure (1 to 6 or 8)");
                break;
            case windowCount: break;
        }
    }
    int64_t deadline = noDeadline;
    for (size_t i = 0; i < windowCount; ++i) {
        if (w[i].open && t.brokenIn[i] != w[i].startMs) deadline = std::min(deadline, w[i].startMs + w[i].boundMs + 1);
    }
    placeDeadline(t, deadline);
}

void InvariantChecker::checkLog(int64_t now) {
    if (!log_ || waitingForLog_.empty()) return;
    for (std::string line : log_->newLines()) {
        // As the command channel carries it: a quote goes out as a backquote.
        std::replace(line.begin(), line.end(), '\'', '`');
        bool matched = false;
        for (Tracked* t : waitingForLog_) {
            if (t->unlogged.empty() || t->unlogged.front().text != line) continue;
            t->unlogged.pop_front();
            matched = true;
            break;
        }
        if (matched) continue;
        for (Tracked* t : waitingForLog_) {
            for (size_t i = 1; i < t->unlogged.size(); ++i) {
                if (t->unlogged[i].text != line) continue;
                breaks(Invariant::reportedLinesLogged, t->where.name,
                       "the reported line " + quotedForMessage(line) + " is in the log before " +
                           quotedForMessage(t->unlogged.front().text) + ", which was reported ahead of it");
            }
        }
        // A second copy of a reported line is no fault: two events in one
        // millisecond log the same line (a link that flaps within it, say),
        // and only one of them need be reported.
    }
    // The line goes into the log before its report: by now it must be there.
    for (Tracked* t : waitingForLog_) {
        for (const LoggedLine& line : t->unlogged) {
            breaks(Invariant::reportedLinesLogged, t->where.name,
                   "the line reported at " + when(line.atMs) + ", " + quotedForMessage(line.text) +
                       ", is not in the log " + log_->path() + " after the lines reported before it");
        }
        t->unlogged.clear();
        t->waitingForLog = false;
    }
    waitingForLog_.clear();
    (void)now;
}

std::optional<int64_t> InvariantChecker::nextDeadlineMs() const {
    // Each automatic's as its last check left it: nothing changes its
    // windows but what the next check of it reads.
    if (deadlines_.empty() || deadlines_.front()->deadlineMs == noDeadline) return std::nullopt;
    return deadlines_.front()->deadlineMs;
}

void InvariantChecker::breaks(Invariant invariant, const std::string& automatic, const std::string& detail) {
    ++counts_.breaches;
    if (breach_) return;
    Breach breach;
    breach.invariant = invariant;
    breach.automatic = automatic;
    breach.atMs = clock_.nowMs();
    breach.detail = detail;
    breach.message = "[" + automatic + "] " + invariantText(invariant) + ": broken at " + when(breach.atMs) +
                     " (seed " + std::to_string(seed_) + "): " + detail;
    breach_ = std::move(breach);
}

std::string InvariantChecker::when(int64_t ms) const {
    return scenario::formatDuration(ms) + " (" + scenario::calendarText(calendar_, ms) + ")";
}

}  // namespace panelhost::soak
