#include "panelhost/scenario/timeline.h"

#include <algorithm>
#include <cstdlib>
#include <variant>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "panelhost/core/host_command.h"
#include "panelhost/core/overloaded.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/deck_slot_texts.h"
#include "panelhost/scenario/scenario_text.h"
#include "panelhost/session/run_session.h"

namespace panelhost::scenario {

using session::RunSession;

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

// Fewer columns than this after the indent, and a line's text would be
// broken into scraps.
constexpr size_t kNarrowestText = 20;

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t columns(const std::string& text) {
    size_t count = 0;
    for (char c : text) count += continuationByte(c) ? 0 : 1;
    return count;
}

// Where the first `count` characters of `text` end (in bytes).
size_t byteOfColumn(const std::string& text, size_t count) {
    size_t at = 0;
    while (at < text.size() && count > 0) {
        ++at;
        while (at < text.size() && continuationByte(text[at])) ++at;
        --count;
    }
    return at;
}

// Greedy fill of one paragraph (no line ends in it): `firstRoom` columns on
// its first line, `room` on the others.
std::vector<std::string> fill(const std::string& paragraph, size_t firstRoom, size_t room) {
    std::vector<std::string> lines;
    std::string current;
    size_t currentColumns = 0;
    bool started = false;  // `current` holds at least one word (possibly empty)
    auto capacity = [&] { return lines.empty() ? firstRoom : room; };
    size_t from = 0;
    while (from <= paragraph.size()) {
        const size_t blank = paragraph.find(' ', from);
        const size_t end = blank == std::string::npos ? paragraph.size() : blank;
        std::string word = paragraph.substr(from, end - from);
        from = end + 1;
        size_t wordColumns = columns(word);
        if (started && currentColumns + 1 + wordColumns <= capacity()) {
            current += ' ' + word;
            currentColumns += 1 + wordColumns;
            continue;
        }
        if (started && !current.empty()) {
            lines.push_back(current);
            current.clear();
            currentColumns = 0;
        }
        // A word longer than a whole line is cut where the line ends.
        while (wordColumns > capacity()) {
            const size_t cut = byteOfColumn(word, capacity());
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
            wordColumns = columns(word);
        }
        current = word;
        currentColumns = wordColumns;
        started = true;
    }
    lines.push_back(current);
    return lines;
}

}  // namespace

int outputColumns() {
    if (const char* given = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long value = std::strtol(given, &end, 10);
        if (end != given && *end == '\0' && value > 0 && value <= 10000) return static_cast<int>(value);
    }
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) return width;
    }
#else
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return Timeline::kDefaultWidth;
}

std::vector<std::string> wrapLine(const std::string& head, const std::string& text, size_t indent, size_t width) {
    const size_t headColumns = columns(head);
    const size_t firstRoom = width > headColumns ? width - headColumns : 0;
    const size_t room = std::max(width > indent ? width - indent : 0, kNarrowestText);
    const std::string margin(indent, ' ');
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        const size_t end = text.find('\n', from);
        const std::string paragraph = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // The first line has what room the head leaves, however little: a
        // long head does not push its text onto a line of its own.
        std::vector<std::string> filled =
            fill(paragraph, lines.empty() ? std::max(firstRoom, kNarrowestText) : room, room);
        for (std::string& one : filled) {
            lines.push_back((lines.empty() ? head : margin) + one);
        }
        if (end == std::string::npos || end + 1 == text.size()) break;
        from = end + 1;
    }
    for (std::string& line : lines) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    return lines;
}

Timeline::Timeline(std::ostream& out, Detail detail, TimeText timeText, int width)
    : out_(out),
      detail_(detail),
      timeText_(std::move(timeText)),
      width_(width > 0 ? static_cast<size_t>(width) : std::string::npos) {}

Timeline::~Timeline() { stop(); }

void Timeline::follow(RunSession& session) {
    stop();
    session_ = &session;
    session.addObserver(*this);
    logShown_ = session.allLogLines().size();
    slotNames_.clear();
    studioSlots_.clear();
    recorderOwners_.clear();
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
                               std::make_pair(several ? composite : std::string(), std::string(what)));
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
        if (automatic.recorder != nullptr) recorderOwners_.emplace(automatic.recorder->device(), automatic.composite);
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
    const std::string time = timeText_();
    print(time, time + "  " + label + " " + (named ? "[" + composite + "] " : std::string()), text);
}

void Timeline::print(const std::string& time, const std::string& head, const std::string& text) {
    size_t indent = columns(head);
    if (width_ < indent + kNarrowestText) indent = columns(time) + 2;
    for (const std::string& one : wrapLine(head, text, indent, width_)) out_ << one << '\n';
}

void Timeline::note(const char* who, const std::string& text) { line(who, text, std::string()); }

void Timeline::say(const std::string& text) {
    drainLog();
    out_ << '\n';
    const std::string time = timeText_();
    print(time, time + "  == ", text);
}

void Timeline::drainLog() {
    if (session_ == nullptr) return;
    const RunList& lines = session_->allLogLines();
    while (logShown_ < lines.size()) {
        // Lines that left the run's window unshown are passed over.
        logShown_ = std::max(logShown_, lines.firstKept());
        // Copied: printing may read the log again and grow the list.
        const RunSession::LogLine shown = lines[logShown_++];
        line("log", "| " + shown.text, shown.by);
    }
}

std::string Timeline::writerOf(ScriptId id) const {
    // Only a line that names its automatic can say "its".
    if (session_ == nullptr || id == kNoScript || !session_->namesAutomatics()) return "";
    return session_->compositeOf(id);
}

std::string Timeline::recorderOwner(int32_t device) const {
    const auto owner = recorderOwners_.find(device);
    return owner == recorderOwners_.end() ? "" : owner->second;
}

std::string Timeline::slotName(int32_t device, int32_t slot, const std::string& writer) const {
    const auto named = slotNames_.find({device, slot});
    if (named != slotNames_.end()) {
        const auto& [owner, what] = named->second;
        if (owner.empty()) return "the " + what;
        return (owner == writer ? std::string("its ") : owner + "'s ") + what;
    }
    if (const Recorder* recorder = session_ != nullptr ? session_->facility().recorderOnDevice(device) : nullptr) {
        const bool several = session_->namesAutomatics();
        const std::string owner = recorderOwner(device);
        const std::string whose = !several         ? "the recorder's "
                                  : owner == writer ? "its recorder's "
                                                    : owner + "'s recorder's ";
        if (slot == hyperdeck::watchdogSlot) return whose + "watchdog slot";
        if (slot == recorder->offset() + hyperdeck::recordSlot) return whose + "record slot";
        if (slot == recorder->offset() + hyperdeck::transportSlot) return whose + "transport slot";
    }
    return "slot " + std::to_string(device) + ":" + std::to_string(slot);
}

std::string Timeline::describeCommand(const std::string& text, const std::string& writer) const {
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
                // The line names its automatic already: its own recorder is "its".
                const std::string owner = recorder != nullptr ? recorderOwner(c.device) : "";
                const std::string which = recorder == nullptr || !session_->namesAutomatics() ? "the recorder"
                                          : owner == writer                               ? "its recorder"
                                                                                          : owner + "'s recorder";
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
                return "writes " + visible(c.value) + " to " + slotName(c.device, c.slot, writer);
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
        line("automatic", describeCommand(text, writerOf(id)) + "   [" + text + "]", id);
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
    if (shown) line("automatic", describeCommand(text, writerOf(id)), id);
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
