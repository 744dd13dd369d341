// The scenario that replays a soak up to a breach: every step the soak took
// (the loads, each "use NAME" and studio change and fault, at its facility
// time), then, at the breach, what it broke and the state every automatic
// had then, as expectations, so that `panelhost scenario FILE` runs the same
// steps again and checks that it got where the soak did.
//
// The steps are written as they are taken into a work file (the soak's
// scratch folder), so that a long soak keeps nothing of them in memory;
// finish() puts the scenario and the facility's instances document it
// names into a folder of the user's.
//
// Threads: one; owns its work file.
#ifndef PANELHOST_SOAK_REPLAY_WRITER_H
#define PANELHOST_SOAK_REPLAY_WRITER_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "panelhost/scenario/scenario.h"

namespace panelhost::soak {

struct ReplayHeader {
    std::string command;        // the soak's command line, for the first comment
    std::string name;           // the files' stem: NAME.scenario and NAME.instances.xml
    std::string facility;       // a facility folder to name, "" for panelhost's default
};

class ReplayWriter {
public:
    // Throws std::runtime_error when the work file cannot be written.
    ReplayWriter(const std::string& workFile, ReplayHeader header);

    // A step at `atMs` for the automatic of `composite` ("use" is written
    // when it changes). An empty `comment` adds none.
    void step(int64_t atMs, const std::string& composite, const scenario::Action& action,
              const std::string& comment = "");
    // A comment line at `atMs` (what the soak did not do: a fault the
    // recorder refused).
    void note(int64_t atMs, const std::string& text);

    // Ends the scenario at `atMs` with `closing` (lines of the language, for
    // the automatic of the composite each pair names: an empty composite
    // leaves "use" as it is) and writes NAME.scenario and
    // NAME.instances.xml (`instances`) into `folder`, made when missing.
    // Returns the scenario's path; throws std::runtime_error when it cannot
    // be written.
    struct Closing {
        std::string composite;
        std::string line;
    };
    std::string finish(int64_t atMs, const std::vector<Closing>& closing, const std::string& folder,
                       const std::string& instances);

private:
    void at(int64_t atMs);

    std::string workFile_;
    ReplayHeader header_;
    std::ofstream out_;
    int64_t lastAtMs_ = -1;
    std::string lastComposite_;
};

}  // namespace panelhost::soak

#endif
