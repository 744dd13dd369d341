// The program's command line: which mode, which plug-in and facility, and
// the mode's own options. Pure: parsing never touches the file system.
#ifndef PANELHOST_APP_COMMAND_LINE_H
#define PANELHOST_APP_COMMAND_LINE_H

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "panelhost/scenario/timeline.h"

namespace panelhost::app {

// A command line that cannot be used; what() says why, for the usage text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    enum class Mode { help, demo, scenario, run };
    Mode mode = Mode::help;
    std::string plugin;     // --plugin PATH; "" for the default
    std::string facility;   // --facility DIR; "" for the default
    std::vector<std::string> files;  // scenario files
    bool verbose = false;   // --verbose: the timeline of each scenario run
    scenario::Timeline::Detail detail = scenario::Timeline::Detail::story;  // --detail
    bool detailGiven = false;
    bool keep = false;      // --keep: leave scratch facility copies on disk
    bool copy = false;      // run: --copy works on a scratch copy of --facility
    // run: --hyperdeck INSTANCE=HOST[:PORT], repeatable: the recorder
    // instance INSTANCE is the real deck at that address (as given; it reads
    // as a deck address).
    std::map<std::string, std::string> hyperdecks;
};

// `args` without the program name. Throws UsageError. Whether an instance
// of --hyperdeck is a recorder instance of the facility is for the run to
// say, which reads the facility.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage text, for "help" and for errors.
std::string usageText();

}  // namespace panelhost::app

#endif
