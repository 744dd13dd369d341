#include "panelhost/soak/invariants.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "automatic/status_codes.h"
#include "automatic/timers.h"
#include "deckcue/hyperdeck_slot_map.h"
#include "panelhost/core/host_command.h"
#include "panelhost/scenario/calendar_time.h"
#include "panelhost/scenario/duration_text.h"
#include "panelhost/soak/log_tail.h"

namespace panelhost::soak {

namespace {

namespace slots = hyperdeck_slot_map;

const char* const recordText = slots::transportTexts[2];
const char* const previewText = slots::transportTexts[1];
const char* const stoppedText = slots::transportTexts[3];

// A request ends at the latest when its retries are given up, counted from
// the request or from the last "preview" or "stopped" it was answered with
// (each may start or restart the retries). A recorder that never answers is
// reported earlier, when the transport wait runs out.
static_assert(transportResponsePeriodMs <= recordGiveUpMs, "the transport wait ends inside the retries' span");

bool recognisedTransport(const std::string& text) {
    for (const char* known : slots::transportTexts) {
        if (*known != '\0' && text == known) return true;
    }
    return false;
}

bool linkUpText(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text == slots::connectionTexts[1];
}

// A studio value as the automatic reads a number: blanks, a sign and the
// digits that follow them ("two" reads as 0, "2x" as 2).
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

bool endsRequest(const std::string& flag, const std::string& message) {
    if (flag == "0") return message == "Recording";
    const int code = numberAsRead(flag);
    return flag == std::to_string(code) &&
           (code == statusNoInputVideo || code == statusNoRecordMedia || code == statusRecordFailed ||
            code == statusTransportSilent || code == statusStoppedOnAir);
}

// A reported message that is a line of the log: it ends in its line end.
std::optional<std::string> loggedLineOf(const std::string& message) {
    if (message.empty() || message.back() != '\n') return std::nullopt;
    size_t end = message.size() - 1;
    if (end > 0 && message[end - 1] == '\r') --end;
    return message.substr(0, end);
}

enum class Role { transportSlot, connectionSlot, errorFlag, errorMessage };

}  // namespace

const char* invariantText(Invariant invariant) {
    switch (invariant) {
        case Invariant::hostContract: return "the host contract holds";
        case Invariant::requestEnds: return "every record request ends confirmed or reported";
        case Invariant::rehearsalRecording: return "the recorder does not record through a rehearsal";
        case Invariant::staleRecording: return "the error flag does not say Recording while nothing records on air";
        case Invariant::reportedLinesLogged: return "every reported line is in the log once, in order";
    }
    return "?";
}

InvariantBounds::InvariantBounds()
    : requestEndMs(recordGiveUpMs),
      // A stop is carried out as soon as the recorder gets it; the automatic
      // allows a recorder as long as its transport wait to answer a command.
      rehearsalRecordingMs(transportResponsePeriodMs),
      // A recording that stops on air is seen with the transport's next
      // state; the same allowance.
      staleRecordingMs(transportResponsePeriodMs) {}

struct InvariantChecker::Tracked {
    WatchedAutomatic where;
    ScriptId script = kNoScript;
    // Given another instance, the automatic may act on other devices: from
    // then on only the host contract is checked for it.
    int instanceMessages = 0;
    bool followed = true;

    // What the automatic was told and wrote, as it took it.
    bool processing = false;        // the start-up test passed
    int studio = studioNone;        // the last studio status it took (0 to 3)
    std::string transportSeen;      // the last transport text delivered to it
    std::string transportKnown;     // the last of them it recognised
    std::string transportSlot;      // as published, for a recorder without a RecorderState
    std::string connectionSlot;
    std::string flag;
    std::string message;

    // requestEnds
    bool requestOpen = false;
    int64_t requestBeganMs = 0;
    int64_t requestDeadlineMs = 0;
    bool restartPending = false;    // studio 2 to 3: a new request follows the restart delay
    bool commandLost = false;       // a record or stop of the request went to a recorder that took no commands
    bool wasReporting = true;       // the recorder's changes reached the automatic at the last check

    // rehearsalRecording
    bool operatorRecording = false;
    bool stopLost = false;          // a stop it sent while the recorder took no commands
    bool missed = false;            // it was not told "record" while this recording ran in a rehearsal
    std::optional<int64_t> rehearsalSince;

    // staleRecording
    std::optional<int64_t> staleSince;

    // reportedLinesLogged: reported, not yet found in the log
    std::deque<LoggedLine> unlogged;
};

struct InvariantChecker::SlotIndex {
    struct Watcher {
        Tracked* automatic;
        Role role;
    };
    std::map<std::pair<int32_t, int32_t>, std::vector<Watcher>> bySlot;
};

InvariantChecker::InvariantChecker(const Clock& clock, uint64_t seed, scenario::CalendarStart calendar,
                                   InvariantBounds bounds)
    : clock_(clock), seed_(seed), calendar_(calendar), bounds_(bounds), slots_(std::make_unique<SlotIndex>()) {}

InvariantChecker::~InvariantChecker() = default;

size_t InvariantChecker::watch(const WatchedAutomatic& automatic) {
    auto tracked = std::make_unique<Tracked>();
    tracked->where = automatic;
    Tracked* t = tracked.get();
    automatics_.push_back(std::move(tracked));
    auto add = [&](int32_t device, int32_t slot, Role role) { slots_->bySlot[{device, slot}].push_back({t, role}); };
    add(automatic.recorderDevice, automatic.recorderOffset + slots::transportSlot, Role::transportSlot);
    add(automatic.recorderDevice, automatic.recorderOffset + slots::connectionSlot, Role::connectionSlot);
    add(automatic.errorFlag.device, automatic.errorFlag.slot, Role::errorFlag);
    add(automatic.errorMessage.device, automatic.errorMessage.slot, Role::errorMessage);
    return automatics_.size() - 1;
}

void InvariantChecker::bind(size_t automatic, ScriptId script) {
    Tracked& t = *automatics_.at(automatic);
    if (t.script != kNoScript) scripts_.erase(t.script);
    t.script = script;
    scripts_[script] = &t;
}

void InvariantChecker::watchLog(const std::string& path) { log_ = std::make_unique<LogTail>(path); }

void InvariantChecker::operatorRecorded(size_t automatic) { automatics_.at(automatic)->operatorRecording = true; }

InvariantChecker::Tracked* InvariantChecker::byScript(ScriptId id) {
    const auto found = scripts_.find(id);
    return found == scripts_.end() ? nullptr : found->second;
}

// --- What the automatic is told and does ------------------------------------

void InvariantChecker::onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) {
    Tracked* t = byScript(id);
    if (t == nullptr || !t->followed) return;
    const WatchedAutomatic& where = t->where;
    if (device == where.recorderDevice && slot == where.recorderOffset + slots::transportSlot) {
        t->transportSeen = value;
        if (recognisedTransport(value)) {
            t->transportKnown = value;
            // Either may start (or restart) the retries.
            if (t->requestOpen && (value == previewText || value == stoppedText)) {
                t->requestDeadlineMs = std::max(t->requestDeadlineMs, clock_.nowMs() + bounds_.requestEndMs);
            }
        }
    }
    if (device != where.studio.device || slot != where.studio.slot) return;
    // The studio, taken as the automatic takes it (record_control.cpp): a
    // value outside 0 to 3 or the same value again changes nothing.
    const int status = numberAsRead(value);
    if (status < studioOff || status > studioTransmitNewClip || status == t->studio) return;
    const int from = t->studio;
    t->studio = status;
    if (status == studioTransmit) beginRequest(*t);
    if (status == studioTransmitNewClip && (from == studioOff || from == studioRehearse) && t->processing) {
        beginRequest(*t);
    }
    if (studioOnAir(from) && status == studioRehearse) {
        // Withdrawn: nothing is owed for it.
        t->requestOpen = false;
        t->restartPending = false;
    }
    if (from == studioTransmit && status == studioTransmitNewClip) t->restartPending = true;
}

void InvariantChecker::onTimerTick(ScriptId id, int32_t timerId) {
    Tracked* t = byScript(id);
    if (t == nullptr || !t->followed || timerId != restartDelayTimer || !t->restartPending) return;
    t->restartPending = false;
    beginRequest(*t);
}

void InvariantChecker::onCommand(ScriptId id, const std::string& text, int32_t mode) {
    Tracked* t = byScript(id);
    if (t == nullptr || !t->followed || mode != 0 || text.compare(0, 3, "IW ") != 0 || takesCommands(*t)) return;
    // A command the recorder cannot take is lost, and the automatic sends a
    // command once: what it was for is not the automatic's to answer for.
    const ParsedCommand parsed = parseHostCommand(text);
    const auto* write = parsed.command ? std::get_if<InfoWriteCommand>(&*parsed.command) : nullptr;
    if (write == nullptr || write->device != t->where.recorderDevice) return;
    const bool stop = write->slot == t->where.recorderOffset + slots::transportSlot && write->value == slots::stopCommand;
    const bool record = write->slot == t->where.recorderOffset + slots::recordSlot;
    if (stop) t->stopLost = true;
    if ((stop || record) && t->requestOpen) t->commandLost = true;
}

void InvariantChecker::onSlotChanged(int32_t device, int32_t slot, const std::string& value) {
    const auto found = slots_->bySlot.find({device, slot});
    if (found == slots_->bySlot.end()) return;
    for (const SlotIndex::Watcher& watcher : found->second) {
        Tracked& t = *watcher.automatic;
        switch (watcher.role) {
            case Role::transportSlot: t.transportSlot = value; break;
            case Role::connectionSlot: t.connectionSlot = value; break;
            case Role::errorFlag: t.flag = value; break;
            case Role::errorMessage:
                t.message = value;
                // The automatic writes the flag, then the message: a report.
                if (t.followed) onReport(t);
                break;
        }
    }
}

void InvariantChecker::onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                                      const std::string& property, const std::string& value) {
    Tracked* t = byScript(id);
    if (t == nullptr || panel != "1" || control != "logger" || property != "text") return;
    static const std::string passed = "Startup initialisation complete.";
    if (value.size() >= passed.size() && value.compare(value.size() - passed.size(), passed.size(), passed) == 0) {
        t->processing = true;
    } else if (value == "Startup initialisation failure") {
        t->processing = false;
    }
}

void InvariantChecker::onScriptEvent(ScriptId id, const std::string& what) {
    Tracked* t = byScript(id);
    if (t == nullptr || what.rfind("parent message instance=", 0) != 0) return;
    if (++t->instanceMessages > 1) t->followed = false;
}

void InvariantChecker::onHostError(ScriptId id, const std::string& message) {
    const Tracked* t = byScript(id);
    breaks(Invariant::hostContract, t != nullptr ? t->where.name : std::string("host"),
           "the host reported: " + message);
}

void InvariantChecker::beginRequest(Tracked& t) {
    // Without the start-up test passed, the automatic neither retries nor
    // reports: its requests are its own business then.
    if (!t.processing) return;
    // Already recording: the recording is watched, nothing is asked for.
    if (t.transportKnown == recordText) return;
    ++counts_.requests;
    const int64_t now = clock_.nowMs();
    if (!t.requestOpen) {
        t.requestOpen = true;
        t.requestBeganMs = now;
        t.requestDeadlineMs = now;
        t.commandLost = false;
    }
    t.requestDeadlineMs = std::max(t.requestDeadlineMs, now + bounds_.requestEndMs);
}

void InvariantChecker::onReport(Tracked& t) {
    if (t.flag == "0" && t.message == "Recording") ++counts_.confirmed;
    if (endsRequest(t.flag, t.message)) {
        if (t.flag != "0") ++counts_.reported;
        t.requestOpen = false;
    }
    // A recording that stopped on air is asked for again at once.
    if (t.flag == std::to_string(statusStoppedOnAir)) beginRequest(t);
    if (log_) {
        if (std::optional<std::string> line = loggedLineOf(t.message)) {
            t.unlogged.push_back(LoggedLine{std::move(*line), clock_.nowMs()});
        }
    }
}

// --- The recorder -------------------------------------------------------------

bool InvariantChecker::recording(const Tracked& t) const {
    return t.where.recorder != nullptr ? t.where.recorder->recording() : t.transportSlot == recordText;
}

bool InvariantChecker::takesCommands(const Tracked& t) const {
    return t.where.recorder != nullptr ? t.where.recorder->takesCommands() : linkUpText(t.connectionSlot);
}

bool InvariantChecker::reportsChanges(const Tracked& t) const {
    return t.where.recorder != nullptr ? t.where.recorder->reportsChanges() : linkUpText(t.connectionSlot);
}

// --- Checks ---------------------------------------------------------------------

void InvariantChecker::check() {
    ++counts_.checks;
    const int64_t now = clock_.nowMs();
    for (const std::unique_ptr<Tracked>& t : automatics_) {
        if (!t->followed) continue;
        checkRequest(*t, now);
        checkRehearsal(*t, now);
        checkStaleFlag(*t, now);
    }
    checkLog(now);
    lastCheckMs_ = now;
}

void InvariantChecker::checkRequest(Tracked& t, int64_t now) {
    // While the recorder's changes cannot reach the automatic it cannot see
    // a recording start: the bound counts from when they can again.
    const bool reporting = reportsChanges(t);
    if (t.requestOpen && (!reporting || !t.wasReporting)) {
        t.requestDeadlineMs = std::max(t.requestDeadlineMs, now + bounds_.requestEndMs);
    }
    t.wasReporting = reporting;
    if (!t.requestOpen || t.commandLost || now <= t.requestDeadlineMs) return;
    t.requestOpen = false;
    breaks(Invariant::requestEnds, t.where.name,
           "the record request of " + when(t.requestBeganMs) + " was neither confirmed (0 \"Recording\") nor " +
               "reported (2, 3, 4, 5, 8) by " + when(t.requestDeadlineMs) + ", " +
               scenario::formatDuration(bounds_.requestEndMs) +
               " after the request or the last preview or stopped it was answered with; the error flag says " +
               quotedForMessage(t.flag) + ", the recorder's transport " + quotedForMessage(t.transportSeen));
}

void InvariantChecker::checkRehearsal(Tracked& t, int64_t now) {
    if (!recording(t)) {
        t.operatorRecording = false;
        t.stopLost = false;
        t.missed = false;
        t.rehearsalSince.reset();
        return;
    }
    // The automatic stops what its recorder tells it is recording, on the
    // way into a rehearsal (and a late start of a request it withdrew). A
    // recording it was not told of then (its transport slot held a text of
    // the driver's own) looks, once it is told, like an operator's: it is
    // not the automatic's to stop, and neither is an operator's own, one
    // whose stop was lost, nor one on a recorder that takes no commands now.
    if (t.studio == studioRehearse && t.transportSeen != recordText) t.missed = true;
    const bool applies = t.studio == studioRehearse && !t.operatorRecording && !t.stopLost && !t.missed &&
                         takesCommands(t);
    if (!applies) {
        t.rehearsalSince.reset();
        return;
    }
    if (!t.rehearsalSince) t.rehearsalSince = now;
    if (now - *t.rehearsalSince <= bounds_.rehearsalRecordingMs) return;
    breaks(Invariant::rehearsalRecording, t.where.name,
           "the recorder has recorded since " + when(*t.rehearsalSince) +
               " with the studio at 1 (rehearse), told \"record\" and taking commands, and the automatic did not "
               "stop it within " +
               scenario::formatDuration(bounds_.rehearsalRecordingMs));
    t.rehearsalSince = now;
}

void InvariantChecker::checkStaleFlag(Tracked& t, int64_t now) {
    // A request under way (or the restart delay before one) ends with a
    // report or a recording of its own; a recorder whose changes do not
    // reach the automatic cannot be seen to stop.
    const bool applies = t.processing && studioOnAir(t.studio) && t.flag == "0" && t.message == "Recording" &&
                         !recording(t) && !t.requestOpen && !t.restartPending && reportsChanges(t);
    if (!applies) {
        t.staleSince.reset();
        return;
    }
    if (!t.staleSince) t.staleSince = now;
    if (now - *t.staleSince <= bounds_.staleRecordingMs) return;
    breaks(Invariant::staleRecording, t.where.name,
           "the error flag has said 0 \"Recording\" since " + when(*t.staleSince) + " with the studio at " +
               std::to_string(t.studio) + " (on air) and the recorder not recording (its transport " +
               quotedForMessage(t.transportSeen) + "), no request under way");
    t.staleSince = now;
}

void InvariantChecker::checkLog(int64_t now) {
    if (!log_) return;
    bool waiting = !recentlyLogged_.empty();
    for (const std::unique_ptr<Tracked>& t : automatics_) waiting = waiting || !t->unlogged.empty();
    if (!waiting) return;
    for (const std::string& line : log_->newLines()) {
        bool matched = false;
        for (const std::unique_ptr<Tracked>& t : automatics_) {
            if (t->unlogged.empty() || t->unlogged.front().text != line) continue;
            recentlyLogged_.push_back(std::move(t->unlogged.front()));
            t->unlogged.pop_front();
            matched = true;
            break;
        }
        if (matched) continue;
        for (const std::unique_ptr<Tracked>& t : automatics_) {
            for (size_t i = 1; i < t->unlogged.size(); ++i) {
                if (t->unlogged[i].text != line) continue;
                breaks(Invariant::reportedLinesLogged, t->where.name,
                       "the reported line " + quotedForMessage(line) + " is in the log before " +
                           quotedForMessage(t->unlogged.front().text) + ", which was reported ahead of it");
            }
        }
        for (const LoggedLine& logged : recentlyLogged_) {
            if (logged.text != line) continue;
            breaks(Invariant::reportedLinesLogged, "host",
                   "the reported line " + quotedForMessage(line) + " is in the log twice");
        }
    }
    // The line goes into the log before its report: by now it must be there.
    for (const std::unique_ptr<Tracked>& t : automatics_) {
        for (const LoggedLine& line : t->unlogged) {
            breaks(Invariant::reportedLinesLogged, t->where.name,
                   "the line reported at " + when(line.atMs) + ", " + quotedForMessage(line.text) +
                       ", is not in the log " + log_->path() + " after the lines reported before it");
        }
        t->unlogged.clear();
    }
    // A second copy of a line would carry its time stamp; once a check has
    // come after that moment, none can follow.
    while (!recentlyLogged_.empty() && recentlyLogged_.front().atMs < lastCheckMs_) recentlyLogged_.pop_front();
    (void)now;
}

std::optional<int64_t> InvariantChecker::nextDeadlineMs() const {
    std::optional<int64_t> next;
    auto consider = [&next](int64_t breaksAt) {
        if (!next || breaksAt < *next) next = breaksAt;
    };
    for (const std::unique_ptr<Tracked>& t : automatics_) {
        if (!t->followed) continue;
        if (t->requestOpen && !t->commandLost) consider(t->requestDeadlineMs + 1);
        if (t->rehearsalSince) consider(*t->rehearsalSince + bounds_.rehearsalRecordingMs + 1);
        if (t->staleSince) consider(*t->staleSince + bounds_.staleRecordingMs + 1);
    }
    return next;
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
