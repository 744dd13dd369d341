// The faults of a recorder as the web page offers them, made from the fault
// table (panelhost/facility/fault_table.h): each one's word in the console's
// "fault" command, its label, and what its arguments may be. A recorder is
// offered only the faults its kind takes (Recorder::faults()), so a deck is
// never offered, say, a disk to eject from here. The host's own faults
// (late-tick) are no recorder's and are not offered.
//
// Threads: the table is constant; faultsTakenBy runs on the host's thread.
#ifndef PANELHOST_WEB_FAULT_OFFERS_H
#define PANELHOST_WEB_FAULT_OFFERS_H

#include <string>
#include <vector>

#include "panelhost/facility/fault_table.h"
#include "panelhost/facility/recorder.h"

namespace panelhost::web {

struct FaultArgument {
    enum class Kind {
        choice,        // one of `choices`
        seconds,       // a whole number of seconds, 0 to kLongestSeconds
        milliseconds,  // a whole number of milliseconds, 0 to kLongestMs
        text,          // printable ASCII, 1 to kLongestText characters
    };
    std::string field;  // the form field: "disk" or "value"
    std::string label;
    Kind kind = Kind::choice;
    std::vector<std::string> choices;
};

inline constexpr long kLongestSeconds = 999999;
inline constexpr long kLongestMs = 60000;
inline constexpr size_t kLongestText = 40;

struct FaultOffer {
    std::string name;   // as the console writes it: "stuck-in-preview"
    std::string label;  // for the page
    const FaultSpec* spec = nullptr;
    std::vector<FaultArgument> arguments;  // in the order the command takes them
};

// Every recorder fault of the table, in its order.
const std::vector<FaultOffer>& faultOffers();
// The offer of that name; null when there is none.
const FaultOffer* findFaultOffer(const std::string& name);
// The names of the faults `recorder` takes, in the table's order.
std::vector<std::string> faultsTakenBy(const Recorder& recorder);

}  // namespace panelhost::web

#endif
