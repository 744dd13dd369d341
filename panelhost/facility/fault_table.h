// Every fault and operator action a run can make happen, declared once: its
// name, its arguments, its help, the kinds that take it (recorder kinds by
// the factory's word, recorder.h, or the host itself), and how a soak's
// random day makes it and undoes it. The scenario language's fault steps,
// the console's help, the web page's offers and form, the soak's random day
// and its written lines all come from this table; each kind that takes a
// fault has one handler for it (FaultCapability, fault_capability.h), and a
// kind's handlers must be exactly the faults whose row names it.
//
// Adding a fault is one row here and one handler in each kind its row names.
//
// Threads: the table is constant; everything here is pure.
#ifndef PANELHOST_FACILITY_FAULT_TABLE_H
#define PANELHOST_FACILITY_FAULT_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace panelhost {

// The host's own faults go to the automatic rather than a recorder.
constexpr const char* kHostFaults = "host";

struct FaultArgument {
    enum class Kind {
        disk,      // 1 or 2 (a number)
        choice,    // one of `choices` (a text)
        onOff,     // on or off, on when left out at the end (a number, 1 or 0)
        text,      // the rest of the step, as it stands (a text; quoted for "")
        seconds,   // whole seconds >= 0, or a duration of whole seconds (a number)
        duration,  // a duration such as 500ms or 2s, >= 0 (a number of ms)
        number,    // a whole number (a number)
    };
    Kind kind = Kind::number;
    const char* syntax = "";  // how the step writes it: "1|2", "TIME", "[on|off]"
    const char* label = "";   // for a form: "Disk", "Seconds"
    std::vector<std::string> choices{};
    const char* otherwise = "";  // what to write instead for a value not among the choices
};

// One argument's value: a number or a text, as its kind says.
struct FaultValue {
    int64_t number = 0;
    std::string text{};
};

struct FaultSpec;

// One fault as a run asks for it: the row and a value for each argument.
struct FaultCall {
    const FaultSpec* spec = nullptr;
    std::vector<FaultValue> values{};

    // The fault of that name (std::logic_error when there is none) with these
    // values, checked as checkFaultCall does.
    static FaultCall make(const std::string& name, std::vector<FaultValue> values = {});

    const std::string& name() const;
    int64_t number(std::size_t argument) const { return values.at(argument).number; }
    const std::string& text(std::size_t argument) const { return values.at(argument).text; }
    bool on(std::size_t argument) const { return values.at(argument).number != 0; }
};

// Throws std::invalid_argument, with a sentence for the user, for a call
// without its row, with too few or too many values, or with a value outside
// its argument (a disk other than 1 or 2, a choice not offered, a negative
// time, on/off other than 1 and 0).
void checkFaultCall(const FaultCall& call);

// What a soak's random day draws from; soak/random_day.h gives it a seeded
// stream.
class FaultDraw {
public:
    virtual ~FaultDraw() = default;
    virtual int64_t between(int64_t low, int64_t high) = 0;  // both included
    virtual bool percent(int percent) = 0;
    virtual std::size_t pick(const std::vector<int>& weights) = 0;  // an index, as likely as its weight
};

// A fault of a random day: what happens, which faults it may not overlap
// (its family; "" for none), and what undoes it how much later.
struct SoakFault {
    FaultCall fault;
    std::string family{};
    int64_t holdMs = 0;
    std::vector<FaultCall> undo{};
};

struct SoakUse {
    // How likely a random fault is this one, among those aimed at the
    // moments a request and its retries run, and among those at any time;
    // both 0: a soak never makes it of its own accord (an undo).
    int aimedWeight = 0;
    int anyTimeWeight = 0;
    SoakFault (*make)(FaultDraw& draw, bool aimed) = nullptr;
};

struct FaultSpec {
    std::string name;                     // "stuck-in-preview"
    std::vector<FaultArgument> arguments;  // in the order the step takes them
    const char* help;                     // one line: what it does
    const char* label;                    // for the web page
    std::vector<std::string> takenBy;     // recorder kinds, or kHostFaults
    SoakUse soak;

    bool takenByKind(const std::string& kind) const;
    bool hostFault() const { return takenByKind(kHostFaults); }
};

// Every fault, in the order lists show them.
const std::vector<FaultSpec>& faultTable();
// The row of that name; null when there is none.
const FaultSpec* findFault(const std::string& name);
// The step as a user writes it: "fault disk 1|2 empty|mounting|mounted".
std::string faultSyntax(const FaultSpec& spec);
// Every name, joined by ", ", for a message.
std::string faultNames();

// The record time of a fresh card in disk 1 or 2, as a soak's day puts one in.
int64_t freshDiskSeconds(int disk);

}  // namespace panelhost

#endif
