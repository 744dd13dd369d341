#include "panelhost/scenario/timeline_picture_events.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <variant>

#include "panelhost/core/host_command.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/deck_slot_texts.h"
#include "panelhost/scenario/svg_text.h"
#include "panelhost/session/run_session.h"

namespace panelhost::scenario {

using session::RunSession;

namespace {

std::string kept(const std::string& text) { return cutToCharacters(text, kLongestPictureText); }

// The error message as a line: the automatic's logged messages end in a
// line end, which a picture has no use for.
std::string messageLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return kept(text);
}

template <typename Entry>
std::vector<Entry> changesFrom(const std::deque<Entry>& lane, int64_t fromMs) {
    // The last entry at or before fromMs is the value in force there.
    auto first = lane.begin();
    for (auto it = lane.begin(); it != lane.end() && it->ms <= fromMs; ++it) first = it;
    return std::vector<Entry>(first, lane.end());
}

// Drops what a window no longer shows but the entry in force at its start.
template <typename Entry>
void pruneChanges(std::deque<Entry>& lane, int64_t cutoffMs) {
    while (lane.size() >= 2 && lane[1].ms <= cutoffMs) lane.pop_front();
}

}  // namespace

TimelineCollector::TimelineCollector(RunSession& session, int64_t windowMs)
    : session_(session), windowMs_(std::max<int64_t>(windowMs, 0)), startMs_(session.host().clock().nowMs()) {
    if (dynamic_cast<const VirtualClock*>(&session.host().clock()) != nullptr) {
        clock_.virtualTime = true;
        clock_.calendar = session.settings().calendar;
    } else {
        clock_.virtualTime = false;
        const int64_t wallNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        clock_.wallMsAtZero = wallNow - startMs_;
    }
    placeBands();
    seedFromSlots();
    session.addObserver(*this);
}

TimelineCollector::~TimelineCollector() { session_.host().removeObserver(*this); }

void TimelineCollector::placeBands() {
    const Facility& facility = session_.facility();
    for (std::size_t i = 0; i < facility.size(); ++i) {
        const FacilityAutomatic& automatic = facility.automatic(i);
        Lanes lanes;
        lanes.composite = automatic.composite;
        if (automatic.recorder != nullptr) {
            lanes.recorderDevice = automatic.recorder->device();
            lanes.recordSlot = automatic.recorder->slot(hyperdeck::recordSlot);
            lanes.transportSlot = automatic.recorder->slot(hyperdeck::transportSlot);
            places_[{lanes.recorderDevice, lanes.transportSlot}].emplace_back(i, Role::transport);
        }
        if (automatic.studio != nullptr) {
            places_[{automatic.studio->device(), automatic.studio->slot()}].emplace_back(i, Role::studio);
        }
        bands_.push_back(std::move(lanes));
    }
    // The error outputs are plain internal slots, found as the automatic
    // finds them: through the host's instance lookup.
    std::vector<CompositeInstance> composites;
    try {
        composites = readCompositeInstances(session_.host().settings().facilityDir).composites;
    } catch (const std::exception&) {
        return;  // the facility said so when it was built; only these lanes stay empty
    }
    auto place = [&](std::size_t band, const std::string& instance, Role role) {
        if (instance.empty()) return;
        const std::optional<std::string> answer = session_.host().instanceAnswer(instance);
        if (const std::optional<InstancePlace> where = answer ? parseInstanceAnswer(*answer) : std::nullopt) {
            places_[{where->device, where->offset}].emplace_back(band, role);
        }
    };
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        for (const CompositeInstance& composite : composites) {
            if (composite.name != bands_[i].composite) continue;
            place(i, composite.errorFlag, Role::errorFlag);
            place(i, composite.errorMessage, Role::errorMessage);
            break;
        }
    }
}

void TimelineCollector::seedFromSlots() {
    // What was set before the picture began (the facility's first publishes,
    // or a long run that a page joins late) is where its lanes start. An
    // error flag goes before its message, which belongs to it.
    for (const bool messages : {false, true}) {
        for (const auto& [where, roles] : places_) {
            const std::string value = session_.host().slotValue(where.first, where.second);
            if (value.empty()) continue;
            for (const auto& [index, role] : roles) {
                if ((role == Role::errorMessage) != messages) continue;
                Lanes& lanes = bands_[index];
                bool changed = false;
                switch (role) {
                    case Role::studio: change(lanes.studio, value, changed); break;
                    case Role::transport: change(lanes.transport, value, changed); break;
                    case Role::errorFlag: status(lanes, value); break;
                    case Role::errorMessage: message(lanes, value); break;
                }
            }
        }
    }
}

int64_t TimelineCollector::now() const { return session_.host().clock().nowMs(); }

void TimelineCollector::onSlotChanged(int32_t device, int32_t slot, const std::string& value) {
    const auto found = places_.find({device, slot});
    if (found == places_.end()) return;
    for (const auto& [index, role] : found->second) {
        Lanes& lanes = bands_[index];
        bool changed = false;
        switch (role) {
            case Role::studio:
                change(lanes.studio, value, changed);
                if (changed) lanes.requestCommands = 0;
                break;
            case Role::transport:
                change(lanes.transport, value, changed);
                if (value == hyperdeck::text(hyperdeck::Transport::record)) lanes.requestCommands = 0;
                break;
            case Role::errorFlag:
                status(lanes, value);
                break;
            case Role::errorMessage:
                message(lanes, value);
                break;
        }
        prune(lanes);
    }
}

void TimelineCollector::onCommand(ScriptId id, const std::string& text, int32_t mode) {
    // Only writes can be record or stop commands; most commands are not.
    if (mode != 0 || text.rfind("IW ", 0) != 0) return;
    const ParsedCommand parsed = parseHostCommand(text);
    const auto* write = parsed.command ? std::get_if<InfoWriteCommand>(&*parsed.command) : nullptr;
    if (write == nullptr) return;
    std::vector<std::size_t> targets;
    TimelineCommand::Kind kind = TimelineCommand::Kind::record;
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const Lanes& lanes = bands_[i];
        if (lanes.recorderDevice == 0 || lanes.recorderDevice != write->device) continue;
        if (write->slot == lanes.recordSlot) {
            kind = TimelineCommand::Kind::record;
        } else if (write->slot == lanes.transportSlot && write->value == hyperdeck::stopCommand) {
            kind = TimelineCommand::Kind::stop;
        } else {
            continue;
        }
        targets.push_back(i);
    }
    // Composites that share a recorder: the command is the sender's.
    if (targets.size() > 1) {
        const std::string sender = session_.compositeOf(id);
        const auto own = std::find_if(targets.begin(), targets.end(),
                                      [&](std::size_t i) { return bands_[i].composite == sender; });
        if (own != targets.end()) targets = {*own};
    }
    for (std::size_t i : targets) {
        command(bands_[i], kind, write->value);
        prune(bands_[i]);
    }
}

void TimelineCollector::change(std::deque<TimelineChange>& lane, const std::string& value, bool& changed) {
    const std::string text = kept(value);
    if (!lane.empty() && lane.back().value == text) return;
    lane.push_back(TimelineChange{now(), text});
    changed = true;
}

void TimelineCollector::status(Lanes& lanes, const std::string& code) {
    lanes.status.push_back(TimelineStatus{now(), kept(code), ""});
    lanes.messagePending = true;
    // A report of 0 ends the request the retries belonged to (a recording
    // confirmed, or the link back and a new request); a give-up does not,
    // since the retries go on after it while on air.
    if (code == "0") lanes.requestCommands = 0;
}

void TimelineCollector::message(Lanes& lanes, const std::string& text) {
    const std::string line = messageLine(text);
    if (lanes.messagePending && !lanes.status.empty()) {
        lanes.status.back().message = line;
    } else if (lanes.status.empty() || lanes.status.back().message != line) {
        // A message written without a code: the code stands, the message is new.
        lanes.status.push_back(TimelineStatus{now(), lanes.status.empty() ? "" : lanes.status.back().code, line});
    }
    lanes.messagePending = false;
    // A report the same as the one before changes nothing on the picture.
    const std::size_t count = lanes.status.size();
    if (count >= 2 && lanes.status[count - 2].code == lanes.status[count - 1].code &&
        lanes.status[count - 2].message == lanes.status[count - 1].message) {
        lanes.status.pop_back();
    }
}

void TimelineCollector::command(Lanes& lanes, TimelineCommand::Kind kind, const std::string& clip) {
    TimelineCommand sent;
    sent.ms = now();
    sent.kind = kind;
    if (kind == TimelineCommand::Kind::record) {
        sent.clip = kept(clip);
        sent.retry = lanes.requestCommands++;
    } else {
        lanes.requestCommands = 0;
    }
    lanes.commands.push_back(std::move(sent));
}

void TimelineCollector::prune(Lanes& lanes) {
    if (windowMs_ == 0) return;
    const int64_t cutoff = now() - windowMs_;
    pruneChanges(lanes.studio, cutoff);
    pruneChanges(lanes.transport, cutoff);
    pruneChanges(lanes.status, cutoff);
    while (!lanes.commands.empty() && lanes.commands.front().ms < cutoff) lanes.commands.pop_front();
}

TimelineBand TimelineCollector::bandOf(const Lanes& lanes, int64_t fromMs) const {
    TimelineBand band;
    band.composite = lanes.composite;
    band.studio = changesFrom(lanes.studio, fromMs);
    band.transport = changesFrom(lanes.transport, fromMs);
    band.status = changesFrom(lanes.status, fromMs);
    for (const TimelineCommand& sent : lanes.commands) {
        if (sent.ms >= fromMs) band.commands.push_back(sent);
    }
    return band;
}

TimelineSection TimelineCollector::section(const std::string& title) const {
    TimelineSection section;
    section.title = title;
    section.clock = clock_;
    const int64_t nowMs = now();
    section.fromMs = windowMs_ > 0 ? std::max(startMs_, nowMs - windowMs_) : startMs_;
    section.toMs = std::max(nowMs, section.fromMs + 1000);
    // The session's automatics, each once, in the order they were first used.
    std::vector<std::size_t> shown;
    for (const RunSession::AutomaticView& automatic : session_.automatics()) {
        for (std::size_t i = 0; i < bands_.size(); ++i) {
            if (bands_[i].composite == automatic.composite &&
                std::find(shown.begin(), shown.end(), i) == shown.end()) {
                shown.push_back(i);
            }
        }
    }
    if (shown.empty()) {
        for (std::size_t i = 0; i < bands_.size(); ++i) shown.push_back(i);
    }
    for (std::size_t i : shown) section.bands.push_back(bandOf(bands_[i], section.fromMs));
    return section;
}

std::size_t TimelineCollector::keptEntries() const {
    std::size_t count = 0;
    for (const Lanes& lanes : bands_) {
        count += lanes.studio.size() + lanes.transport.size() + lanes.status.size() + lanes.commands.size();
    }
    return count;
}

}  // namespace panelhost::scenario
