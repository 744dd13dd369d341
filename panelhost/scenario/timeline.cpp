#include "panelhost/scenario/timeline.h"

#include <variant>

#include "panelhost/core/host_command.h"
#include "panelhost/core/overloaded.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/hyperdeck_protocol.h"
#include "panelhost/scenario/run_session.h"
#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

namespace {

// What the automatic uses each of its timers for.
const char* timerName(int32_t id) {
    switch (id) {
        case 1: return "start-up test";
        case 2: return "record retry";
        case 3: return "transport answer";
        case 4: return "media check";
        case 5: return "watchdog";
        case 6: return "restart delay";
        default: return "not one of the automatic's";
    }
}

std::string range(int32_t first, int32_t last) {
    return first == last ? "slot " + std::to_string(first)
                         : "slots " + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

Timeline::Timeline(std::ostream& out, Detail detail, TimeText timeText)
    : out_(out), detail_(detail), timeText_(std::move(timeText)) {}

Timeline::~Timeline() { stop(); }

void Timeline::follow(RunSession& session) {
    stop();
    session_ = &session;
    session.addObserver(*this);
    logShown_ = session.allLogLines().size();
    slotNames_.clear();
    studioSlots_.clear();
    const std::vector<CompositeInstance> composites =
        readCompositeInstances(session.host().settings().facilityDir).composites;
    // With several composites every output says whose it is: a write to
    // another automatic's output must not read as a raw slot.
    const bool several = composites.size() > 1;
    auto name = [&](const std::string& instance, const std::string& composite, const std::string& what) {
        if (instance.empty()) return;
        const std::optional<std::string> answer = session.host().instanceAnswer(instance);
        if (const std::optional<InstancePlace> place = answer ? parseInstanceAnswer(*answer) : std::nullopt) {
            slotNames_.emplace(std::make_pair(place->device, place->offset),
                               several ? composite + "'s " + what : "the " + what);
        }
    };
    for (const CompositeInstance& composite : composites) {
        if (!several && composite.name != session.composite()) continue;
        name(composite.errorFlag, composite.name, "error flag");
        name(composite.errorMessage, composite.name, "error message");
    }
    const Facility& facility = session.facility();
    for (size_t i = 0; i < facility.size(); ++i) {
        const FacilityAutomatic& automatic = facility.automatic(i);
        if (automatic.studio != nullptr) {
            std::string& owners = studioSlots_[{automatic.studio->device(), automatic.studio->slot()}];
            owners += (owners.empty() ? "" : ", ") + automatic.composite;
        }
    }
    for (Recorder* recorder : facility.recorders()) {
        const std::string owner = recorderOwner(recorder->device());
        recorder->setNarrator([this, owner](const std::string& text) { line("recorder", text, owner); });
    }
}

void Timeline::stop() {
    if (session_ == nullptr) return;
    session_->host().removeObserver(*this);
    session_->setRecorderNarrator(nullptr);
    session_ = nullptr;
}

void Timeline::line(const char* who, const std::string& text, ScriptId about) {
    line(who, text, about != kNoScript && session_ != nullptr ? session_->compositeOf(about) : std::string());
}

void Timeline::line(const char* who, const std::string& text, const std::string& composite) {
    std::string label = who;
    if (label != "log") drainLog();
    if (label.size() < 9) label.resize(9, ' ');
    const bool named = !composite.empty() && session_ != nullptr && session_->namesAutomatics();
    out_ << timeText_() << "  " << label << " " << (named ? "[" + composite + "] " : std::string()) << text << '\n';
}

void Timeline::say(const std::string& text) {
    drainLog();
    out_ << '\n' << timeText_() << "  == " << text << '\n';
}

void Timeline::drainLog() {
    if (session_ == nullptr) return;
    const std::vector<RunSession::LogLine>& lines = session_->allLogLines();
    while (logShown_ < lines.size()) {
        // Copied: printing may read the log again and grow the list.
        const RunSession::LogLine shown = lines[logShown_++];
        line("log", "| " + shown.text, shown.by);
    }
}

std::string Timeline::recorderOwner(int32_t device) const {
    if (session_ == nullptr) return "";
    const Facility& facility = session_->facility();
    for (size_t i = 0; i < facility.size(); ++i) {
        const FacilityAutomatic& automatic = facility.automatic(i);
        if (automatic.recorder != nullptr && automatic.recorder->device() == device) return automatic.composite;
    }
    return "";
}

std::string Timeline::slotName(int32_t device, int32_t slot) const {
    const auto named = slotNames_.find({device, slot});
    if (named != slotNames_.end()) return named->second;
    if (const Recorder* recorder = session_ != nullptr ? session_->facility().recorderOnDevice(device) : nullptr) {
        const bool several = session_->namesAutomatics();
        const std::string whose = several ? recorderOwner(device) + "'s recorder's " : "the recorder's ";
        if (slot == hyperdeck::watchdogSlot) return whose + "watchdog slot";
        if (slot == recorder->offset() + hyperdeck::recordSlot) return whose + "record slot";
        if (slot == recorder->offset() + hyperdeck::transportSlot) return whose + "transport slot";
    }
    return "slot " + std::to_string(device) + ":" + std::to_string(slot);
}

std::string Timeline::describeCommand(const std::string& text) const {
    const ParsedCommand parsed = parseHostCommand(text);
    if (!parsed.command) return "sends " + visible(text) + " (" + parsed.error + ")";
    // One lambda per command, no generic one: a new command must be described.
    return std::visit(
        Overloaded{
            [&](const InfoRegisterCommand& c) {
                return std::string("registers for ") + range(c.first, c.last) + " of device " +
                       std::to_string(c.device) + (c.add ? " as well" : "");
            },
            [&](const InfoPollCommand& c) {
                return "polls " + range(c.first, c.last) + " of device " + std::to_string(c.device);
            },
            [&](const InfoUnregisterCommand& c) {
                return "drops its registrations on device " + std::to_string(c.device);
            },
            [&](const InfoWriteCommand& c) {
                const Recorder* recorder =
                    session_ != nullptr ? session_->facility().recorderOnDevice(c.device) : nullptr;
                const std::string which = recorder != nullptr && session_->namesAutomatics()
                                              ? recorderOwner(c.device) + "'s recorder"
                                              : "the recorder";
                if (recorder != nullptr && c.slot == recorder->offset() + hyperdeck::recordSlot) {
                    return "tells " + which + " to record clip " + visible(c.value);
                }
                if (recorder != nullptr && c.slot == recorder->offset() + hyperdeck::transportSlot &&
                    c.value == hyperdeck::stopCommand) {
                    return "tells " + which + " to stop";
                }
                if (recorder != nullptr && c.slot == hyperdeck::watchdogSlot) {
                    return "writes the watchdog word " + visible(c.value) +
                           (session_->namesAutomatics() ? " to " + which : std::string());
                }
                return "writes " + visible(c.value) + " to " + slotName(c.device, c.slot);
            },
            [&](const TimerCommand& c) {
                if (c.period && *c.period > 0) {
                    return "starts timer " + std::to_string(c.id) + " (" + timerName(c.id) + ", " +
                           std::to_string(*c.period) + " ms)";
                }
                return "stops timer " + std::to_string(c.id) + " (" + timerName(c.id) + ")";
            },
            [&](const TextPutCommand& c) {
                return "puts " + visible(c.value) + " into " + c.control + " " + c.property;
            },
            [&](const TextGetCommand& c) { return "reads " + c.control + " " + c.property; },
            [&](const PanelShowCommand& c) { return "shows the panel " + c.file; },
            [&](const StateSetCommand& c) { return "reports the state " + visible(c.state); },
            [&](const InstanceLookupCommand& c) { return "looks up the instance " + c.name; },
            [&](const ControlListCommand& c) { return "lists the controls " + visible(c.pattern); },
            [&](const AllStopCommand&) { return std::string("takes its leave (AS)"); },
        },
        *parsed.command);
}

void Timeline::onCommand(ScriptId id, const std::string& text, int32_t mode) {
    if (mode != 0) return;
    if (detail_ == Detail::everything) {
        line("automatic", describeCommand(text) + "   [" + text + "]", id);
        return;
    }
    const ParsedCommand parsed = parseHostCommand(text);
    if (!parsed.command) return;  // the host reports it as an error
    const HostCommand& command = *parsed.command;
    const bool shown = std::holds_alternative<InfoWriteCommand>(command) ||
                       std::holds_alternative<TimerCommand>(command) ||
                       std::holds_alternative<StateSetCommand>(command) ||
                       std::holds_alternative<InfoRegisterCommand>(command) ||
                       (std::holds_alternative<TextPutCommand>(command) &&
                        std::get<TextPutCommand>(command).control == "logger" && detail_ == Detail::story);
    if (shown) line("automatic", describeCommand(text), id);
}

void Timeline::onRevertive(ScriptId id, int32_t device, int32_t slot, const std::string& value) {
    if (detail_ == Detail::everything) {
        line("host", "revertive " + std::to_string(device) + ":" + std::to_string(slot) + " = " + visible(value), id);
    }
}

void Timeline::onTimerTick(ScriptId id, int32_t timerId) {
    if (detail_ == Detail::everything) {
        line("host", "timer " + std::to_string(timerId) + " ticks (" + timerName(timerId) + ")", id);
    }
}

void Timeline::onSlotChanged(int32_t device, int32_t slot, const std::string& value) {
    const auto studio = studioSlots_.find({device, slot});
    if (studio == studioSlots_.end()) return;
    const std::optional<int32_t> number = wholeNumber(value);
    const std::optional<StudioStatus> status = number ? studioStatusFromNumber(*number) : std::nullopt;
    line("studio", "status " + visible(value) + (status ? std::string(" (") + studioStatusName(*status) + ")" : ""),
         studio->second);
}

void Timeline::onPanelChanged(ScriptId id, const std::string& panel, const std::string& control,
                              const std::string& property, const std::string& value) {
    if (detail_ == Detail::story) return;
    line("panel", (panel == "1" ? "" : panel + ": ") + control + " " + property + " = " + visible(value), id);
}

void Timeline::onStateReported(ScriptId, const std::string&, const std::string&) {}

void Timeline::onHostError(ScriptId id, const std::string& message) { line("host", "! " + message, id); }

void Timeline::onScriptEvent(ScriptId id, const std::string& what) {
    if (what.rfind("replied ", 0) == 0 && what.size() <= 8) return;
    line("host", what, id);
}

}  // namespace panelhost::scenario
