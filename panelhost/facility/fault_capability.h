// The faults a recorder (or the host) can be made to have: one handler for
// each row of the fault table (fault_table.h) that names its kind, and none
// for any other. A recorder offers it through Recorder::faults(); a caller
// asks takes() and apply() and never needs to know the kind.
//
// What a kind makes of a fault: done, or refused now with a sentence (the
// simulated deck refuses another active disk while it records; a deck with
// no link cannot be told to go to a state). A fault the kind does not take
// is refused with a sentence naming those it takes; a front end offers only
// the faults taken, so that is seen only from a scenario or the console.
//
// Threads: those of the recorder it belongs to (the host's).
#ifndef PANELHOST_FACILITY_FAULT_CAPABILITY_H
#define PANELHOST_FACILITY_FAULT_CAPABILITY_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "panelhost/facility/fault_table.h"

namespace panelhost {

// What a recorder made of a fault: done, or refused with the reason.
class FaultAnswer {
public:
    static FaultAnswer done() { return FaultAnswer(false, std::string()); }
    // `why` is a whole sentence for the user, without a full stop, such as
    // "the recorder refuses another active disk while it records".
    static FaultAnswer refused(std::string why) { return FaultAnswer(true, std::move(why)); }

    bool isDone() const { return !refused_; }
    explicit operator bool() const { return isDone(); }
    const std::string& why() const { return why_; }  // "" when done

private:
    FaultAnswer(bool refused, std::string why) : refused_(refused), why_(std::move(why)) {}
    bool refused_;
    std::string why_;
};

class FaultCapability {
public:
    using Handler = std::function<FaultAnswer(const FaultCall& call)>;

    // `kind` is the word the table's rows name it by; `handlers` one for
    // each fault of its rows, by name. Throws std::logic_error when they
    // differ (a handler for a fault its rows do not name, a row without its
    // handler): the table and the kind are out of step.
    FaultCapability(std::string kind, std::vector<std::pair<std::string, Handler>> handlers);

    const std::string& kind() const { return kind_; }
    bool takes(const FaultSpec& fault) const;
    // The faults taken, in the table's order.
    std::vector<const FaultSpec*> taken() const;
    // Carries the fault out. Throws std::invalid_argument for values outside
    // the row's arguments (checkFaultCall).
    FaultAnswer apply(const FaultCall& call) const;

private:
    std::string kind_;
    std::vector<Handler> byRow_;  // one per row of the table; empty where not taken
};

}  // namespace panelhost

#endif
