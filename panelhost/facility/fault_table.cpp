#include "panelhost/facility/fault_table.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "automatic/timers.h"

namespace panelhost {

namespace {

using Kind = FaultArgument::Kind;

constexpr int64_t second = 1000;
constexpr int64_t minute = 60 * second;

const char* const kSimulated = "simulated";
const char* const kDeck = "deck";

FaultArgument disk() { return {Kind::disk, "1|2", "Disk", {"1", "2"}}; }
FaultArgument onOff() { return {Kind::onOff, "[on|off]", "On or off", {"on", "off"}}; }
FaultArgument text() { return {Kind::text, "TEXT", "Text", {}}; }

FaultValue number(int64_t value) { return FaultValue{value, {}}; }
FaultValue word(std::string value) { return FaultValue{0, std::move(value)}; }

template <typename Choices>
const char* drawn(FaultDraw& draw, const Choices& choices) {
    const auto count = static_cast<int64_t>(std::size(choices));
    return choices[draw.between(0, count - 1)];
}

// ---- How a random day makes each fault ---------------------------------------

SoakFault soakDisconnect(FaultDraw& draw, bool aimed) {
    return {FaultCall::make("disconnect"), "link", draw.between(1 * second, aimed ? 20 * second : 10 * minute),
            {FaultCall::make("reconnect")}};
}

SoakFault soakConnection(FaultDraw& draw, bool) {
    static const char* const texts[] = {"offline", "Connected", "", "reconnecting", "error 42"};
    FaultCall fault = FaultCall::make("connection", {word(drawn(draw, texts))});
    return {std::move(fault), "link", draw.between(1 * second, 5 * minute),
            {FaultCall::make("connection", {word("connected")})}};
}

SoakFault soakDisk(FaultDraw& draw, bool) {
    const int64_t which = draw.between(1, 2);
    FaultCall fault = FaultCall::make("disk", {number(which), word(draw.percent(75) ? "empty" : "mounting")});
    return {std::move(fault), "disk " + std::to_string(which), draw.between(1 * second, 10 * minute),
            {FaultCall::make("disk", {number(which), word("mounted")})}};
}

SoakFault soakRemaining(FaultDraw& draw, bool) {
    const int64_t which = draw.between(1, 2);
    FaultCall fault = FaultCall::make("remaining", {number(which), number(draw.between(0, 900))});
    return {std::move(fault), "time " + std::to_string(which), draw.between(10 * second, 30 * minute),
            {FaultCall::make("remaining", {number(which), number(freshDiskSeconds(static_cast<int>(which)))})}};
}

// Refused while the recorder records or starts to.
SoakFault soakActiveDisk(FaultDraw& draw, bool) {
    return {FaultCall::make("active-disk", {number(draw.between(1, 2))}), "", 0, {}};
}

SoakFault soakStuckInPreview(FaultDraw& draw, bool aimed) {
    return {FaultCall::make("stuck-in-preview", {number(1)}), "video",
            aimed ? draw.between(200, 14 * second) : draw.between(200, 3 * minute),
            {FaultCall::make("stuck-in-preview", {number(0)})}};
}

SoakFault soakNoAnswer(FaultDraw& draw, bool aimed) {
    return {FaultCall::make("no-answer", {number(1)}), "answers",
            aimed ? draw.between(200, 15 * second) : draw.between(200, 3 * minute),
            {FaultCall::make("no-answer", {number(0)})}};
}

SoakFault soakLoseControl(FaultDraw& draw, bool aimed) {
    return {FaultCall::make("lose-control"), "control", draw.between(1 * second, aimed ? 40 * second : 5 * minute),
            {FaultCall::make("regain-control")}};
}

SoakFault soakOperate(FaultDraw& draw, bool) {
    static const char* const states[] = {"play", "playloop", "forward", "rewind", "stopped", "preview", "record"};
    const std::string state = states[draw.pick({3, 1, 1, 1, 4, 2, 4})];
    FaultCall fault = FaultCall::make("operate", {word(state)});
    if (state != "record") return {std::move(fault), "", 0, {}};
    // Refused when the recorder records or cannot start; an operator who
    // records stops again later.
    return {std::move(fault), "operator", draw.between(10 * second, 20 * minute),
            {FaultCall::make("operate", {word("stopped")})}};
}

// A text the automatic does not know stays in the transport slot until the
// driver publishes its state afresh: here by taking its infodriver again at
// once, as a restarted driver does.
SoakFault soakTransport(FaultDraw& draw, bool) {
    static const char* const texts[] = {"jog", "Record", "shuttle", ""};
    FaultCall fault = FaultCall::make("transport", {word(drawn(draw, texts))});
    return {std::move(fault), "control", draw.between(500, 2 * minute),
            {FaultCall::make("lose-control"), FaultCall::make("regain-control")}};
}

SoakFault soakRecordDelay(FaultDraw& draw, bool aimed) {
    const int64_t ms = aimed ? draw.between(2500, 6 * second) : draw.between(0, 6 * second);
    return {FaultCall::make("record-delay", {number(ms)}), "delay", draw.between(1 * minute, 30 * minute),
            {FaultCall::make("record-delay", {number(200)})}};
}

SoakFault soakLateTick(FaultDraw& draw, bool) {
    static const int32_t timers[] = {recordRetryTimer, transportResponseTimer, restartDelayTimer, mediaCheckTimer};
    return {FaultCall::make("late-tick", {number(timers[draw.between(0, 3)])}), "", 0, {}};
}

std::vector<FaultSpec> makeTable() {
    return {
        {"disconnect", {}, "the recorder's driver loses its deck: \"disconnected\"; it takes no commands",
         "Disconnect the deck", {kSimulated, kDeck}, {4, 8, soakDisconnect}},
        {"reconnect", {}, "\"reconnecting\", then \"connected\" again", "Reconnect the deck", {kSimulated, kDeck},
         {}},
        {"connection", {text()}, "any connection text (\"Connected\", \"offline\", ...)", "Connection text",
         {kSimulated}, {1, 4, soakConnection}},
        {"disk", {disk(), {Kind::choice, "empty|mounting|mounted", "Media", {"empty", "mounting", "mounted"}}},
         "a disk's media", "Disk media", {kSimulated}, {3, 6, soakDisk}},
        {"remaining", {disk(), {Kind::seconds, "TIME", "Seconds", {}}},
         "a disk's remaining record time, in seconds (400) or as a duration (11m)", "Remaining record time",
         {kSimulated}, {3, 5, soakRemaining}},
        {"active-disk", {disk()}, "which disk records next (refused while recording)", "Active disk",
         {kSimulated, kDeck}, {0, 3, soakActiveDisk}},
        {"stuck-in-preview", {onOff()}, "no input video: record commands leave the deck in preview",
         "Stuck in preview (no input video)", {kSimulated}, {8, 6, soakStuckInPreview}},
        {"no-answer", {onOff()}, "the driver ignores every command", "Driver ignores commands", {kSimulated, kDeck},
         {6, 5, soakNoAnswer}},
        {"lose-control", {}, "the driver lets go of its infodriver (the device turns internal)",
         "Driver loses its infodriver", {kSimulated, kDeck}, {4, 5, soakLoseControl}},
        {"regain-control", {}, "the driver takes its infodriver back and republishes what changed",
         "Driver regains its infodriver", {kSimulated, kDeck}, {}},
        {"operate",
         {{Kind::choice, "STATE", "Transport", {"record", "play", "playloop", "forward", "rewind", "stopped", "preview"},
           "fault transport TEXT publishes any text"}},
         "an operator at the deck: record, play, playloop, forward, rewind, stopped or preview",
         "Operator at the deck", {kSimulated, kDeck}, {6, 8, soakOperate}},
        {"transport", {text()}, "any transport text, as it stands (\"Record\", \"jog\")", "Transport text",
         {kSimulated}, {1, 3, soakTransport}},
        {"record-delay", {{Kind::duration, "DURATION", "Milliseconds", {}}},
         "from a record command to \"record\" (such as 500ms)", "Record delay", {kSimulated}, {6, 4, soakRecordDelay}},
        {"late-tick", {{Kind::number, "ID", "Timer id", {}}},
         "the host delivers one more tick of the automatic's timer ID after the automatic next stops it while it runs",
         "Late tick", {kHostFaults}, {5, 4, soakLateTick}},
    };
}

[[noreturn]] void invalid(const FaultCall& call, const std::string& why) {
    throw std::invalid_argument("fault " + (call.spec != nullptr ? call.spec->name : std::string("?")) + ": " + why);
}

}  // namespace

FaultCall FaultCall::make(const std::string& name, std::vector<FaultValue> values) {
    const FaultSpec* spec = findFault(name);
    if (spec == nullptr) throw std::logic_error("no fault is named \"" + name + "\"");
    FaultCall call{spec, std::move(values)};
    checkFaultCall(call);
    return call;
}

const std::string& FaultCall::name() const {
    static const std::string none;
    return spec != nullptr ? spec->name : none;
}

void checkFaultCall(const FaultCall& call) {
    if (call.spec == nullptr) throw std::invalid_argument("a fault without its name");
    const std::vector<FaultArgument>& arguments = call.spec->arguments;
    if (call.values.size() != arguments.size()) {
        invalid(call, "takes " + std::to_string(arguments.size()) + " values, not " +
                          std::to_string(call.values.size()));
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const FaultArgument& argument = arguments[i];
        const FaultValue& value = call.values[i];
        switch (argument.kind) {
            case Kind::disk:
                if (value.number != 1 && value.number != 2) {
                    invalid(call, "the recorder has disks 1 and 2, not " + std::to_string(value.number));
                }
                break;
            case Kind::choice:
                if (std::find(argument.choices.begin(), argument.choices.end(), value.text) == argument.choices.end()) {
                    invalid(call, std::string(argument.label) + " is " + argument.syntax + ", not \"" + value.text +
                                      "\"");
                }
                break;
            case Kind::onOff:
                if (value.number != 0 && value.number != 1) invalid(call, "on or off is 1 or 0");
                break;
            case Kind::seconds:
            case Kind::duration:
                if (value.number < 0) invalid(call, std::string(argument.label) + " may not be negative");
                break;
            case Kind::text:
            case Kind::number:
                break;
        }
    }
}

bool FaultSpec::takenByKind(const std::string& kind) const {
    return std::find(takenBy.begin(), takenBy.end(), kind) != takenBy.end();
}

const std::vector<FaultSpec>& faultTable() {
    static const std::vector<FaultSpec> table = makeTable();
    return table;
}

const FaultSpec* findFault(const std::string& name) {
    for (const FaultSpec& spec : faultTable()) {
        if (name == spec.name) return &spec;
    }
    return nullptr;
}

std::string faultSyntax(const FaultSpec& spec) {
    std::string text = "fault " + spec.name;
    for (const FaultArgument& argument : spec.arguments) text += std::string(" ") + argument.syntax;
    return text;
}

std::string faultNames() {
    std::string text;
    for (const FaultSpec& spec : faultTable()) text += (text.empty() ? "" : ", ") + spec.name;
    return text;
}

int64_t freshDiskSeconds(int disk) { return disk == 1 ? 4 * 3600 : 3 * 3600; }

}  // namespace panelhost
