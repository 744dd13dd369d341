#include "panelhost/scenario/timeline.h"

#include <fstream>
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
    logPath_ = session.logPath();
    logOffset_ = 0;
    logPartial_.clear();
    slotNames_.clear();
    const std::vector<CompositeInstance> composites =
        readCompositeInstances(session.host().settings().facilityDir).composites;
    CompositeInstance composite;
    for (const CompositeInstance& candidate : composites) {
        if (candidate.name == session.composite()) composite = candidate;
    }
    auto name = [&](const std::string& instance, const std::string& what) {
        if (instance.empty()) return;
        const std::optional<std::string> answer = session.host().instanceAnswer(instance);
        if (const std::optional<InstancePlace> place = answer ? parseInstanceAnswer(*answer) : std::nullopt) {
            slotNames_[{place->device, place->offset}] = what;
        }
    };
    name(composite.errorFlag, "the error flag");
    name(composite.errorMessage, "the error message");
    if (Recorder* recorder = session.recorder()) {
        recorderDevice_ = recorder->device();
        recorderOffset_ = recorder->offset();
        session.setRecorderNarrator([this](const std::string& text) { line("recorder", text); });
    }
    if (StudioStatusSource* studio = session.studio()) studioSlot_ = {studio->device(), studio->slot()};
}

void Timeline::stop() {
    if (session_ == nullptr) return;
    session_->host().removeObserver(*this);
    session_->setRecorderNarrator(nullptr);
    session_ = nullptr;
}

void Timeline::line(const char* who, const std::string& text) {
    std::string label = who;
    if (label != "log") drainLog();
    if (label.size() < 9) label.resize(9, ' ');
    out_ << timeText_() << "  " << label << " " << text << '\n';
}

void Timeline::say(const std::string& text) {
    drainLog();
    out_ << '\n' << timeText_() << "  == " << text << '\n';
}

void Timeline::drainLog() {
    if (logPath_.empty()) return;
    std::ifstream file(logPath_, std::ios::binary);
    if (!file) return;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < logOffset_) logOffset_ = 0;  // the file was replaced
    if (size == logOffset_) return;
    file.seekg(logOffset_);
    std::string added(static_cast<size_t>(size - logOffset_), '\0');
    file.read(&added[0], static_cast<std::streamsize>(added.size()));
    logOffset_ = size;
    logPartial_ += added;
    for (size_t end; (end = logPartial_.find('\n')) != std::string::npos;) {
        std::string text = logPartial_.substr(0, end);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        logPartial_.erase(0, end + 1);
        line("log", "| " + text);
    }
}

std::string Timeline::slotName(int32_t device, int32_t slot) const {
    const auto named = slotNames_.find({device, slot});
    if (named != slotNames_.end()) return named->second;
    if (device == recorderDevice_) {
        if (slot == hyperdeck::watchdogSlot) return "the recorder's watchdog slot";
        if (slot == recorderOffset_ + hyperdeck::recordSlot) return "the recorder's record slot";
        if (slot == recorderOffset_ + hyperdeck::transportSlot) return "the recorder's transport slot";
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
                if (c.device == recorderDevice_ && c.slot == recorderOffset_ + hyperdeck::recordSlot) {
                    return "tells the recorder to record clip " + visible(c.value);
                }
                if (c.device == recorderDevice_ && c.slot == recorderOffset_ + hyperdeck::transportSlot &&
                    c.value == hyperdeck::stopCommand) {
                    return std::string("tells the recorder to stop");
                }
                if (c.device == recorderDevice_ && c.slot == hyperdeck::watchdogSlot) {
                    return "writes the watchdog word " + visible(c.value);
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

void Timeline::onCommand(ScriptId, const std::string& text, int32_t mode) {
    if (mode != 0) return;
    if (detail_ == Detail::everything) {
        line("automatic", describeCommand(text) + "   [" + text + "]");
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
    if (shown) line("automatic", describeCommand(text));
}

void Timeline::onRevertive(ScriptId, int32_t device, int32_t slot, const std::string& value) {
    if (detail_ == Detail::everything) {
        line("host", "revertive " + std::to_string(device) + ":" + std::to_string(slot) + " = " + visible(value));
    }
}

void Timeline::onTimerTick(ScriptId, int32_t timerId) {
    if (detail_ == Detail::everything) {
        line("host", "timer " + std::to_string(timerId) + " ticks (" + timerName(timerId) + ")");
    }
}

void Timeline::onSlotChanged(int32_t device, int32_t slot, const std::string& value) {
    if (std::make_pair(device, slot) == studioSlot_) {
        const std::optional<int32_t> number = wholeNumber(value);
        const std::optional<StudioStatus> status = number ? studioStatusFromNumber(*number) : std::nullopt;
        line("studio", "status " + visible(value) + (status ? std::string(" (") + studioStatusName(*status) + ")" : ""));
    }
}

void Timeline::onPanelChanged(ScriptId, const std::string& panel, const std::string& control,
                              const std::string& property, const std::string& value) {
    if (detail_ == Detail::story) return;
    line("panel", (panel == "1" ? "" : panel + ": ") + control + " " + property + " = " + visible(value));
}

void Timeline::onStateReported(ScriptId, const std::string&, const std::string&) {}

void Timeline::onHostError(ScriptId, const std::string& message) { line("host", "! " + message); }

void Timeline::onScriptEvent(ScriptId, const std::string& what) {
    if (what.rfind("replied ", 0) == 0 && what.size() <= 8) return;
    line("host", what);
}

}  // namespace panelhost::scenario
