// The program's command line: which mode, which plug-in and facility, and
// the mode's own options. Pure: parsing never touches the file system.
#ifndef PANELHOST_APP_COMMAND_LINE_H
#define PANELHOST_APP_COMMAND_LINE_H

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "panelhost/scenario/timeline.h"

namespace panelhost::app {

// A command line that cannot be used; what() is one line that says why and
// where the help is ("unknown option --x (try panelhost demo --help)").
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    // help and version only print `text` and end with 0.
    enum class Mode { help, version, demo, scenario, run, soak, explore };
    Mode mode = Mode::help;
    std::string text;       // help, version: what to print
    std::string plugin;     // --plugin PATH; "" for the default
    std::string facility;   // --facility DIR; "" for the default
    std::vector<std::string> files;  // scenario files
    bool verbose = false;   // --verbose: the timeline of each scenario run
    scenario::Timeline::Detail detail = scenario::Timeline::Detail::story;  // --detail
    bool detailGiven = false;
    bool keep = false;      // --keep: leave scratch facility copies on disk
    bool copy = false;      // run: --copy works on a scratch copy of --facility
    bool stay = false;      // run: --stay keeps running after the end of the input
    // run: --hyperdeck INSTANCE=HOST[:PORT][,enable-remote], repeatable:
    // the recorder instance INSTANCE is the real deck at that address (as
    // given; it reads as a deck address), and with ",enable-remote" the
    // driver switches the deck's remote control on at every connect.
    std::map<std::string, std::string> hyperdecks;
    std::set<std::string> decksEnablingRemote;
    // demo, scenario: --timeline FILE, the run drawn as an SVG picture; "" for none.
    std::string timeline;
    // run: --web [ADDR:]PORT, the status panel served as a web page; empty
    // host for none. Port 0 asks the system for a free one.
    struct WebAddress {
        std::string host;  // 127.0.0.1 unless an address is given
        int port = 0;
    };
    WebAddress web;
    bool webGiven = false;
    // soak: --hours H of facility time, --seed N, --automatics K; --replay
    // DIR, where a breach's replay goes ("" for a new folder in the
    // temporary folder); --verbose prints a line each facility hour.
    double soakHours = 24;
    unsigned long long seed = 1;
    int automatics = 1;
    std::string replayDir;
    // explore: --length N, every sequence of up to N letters; --seconds S,
    // then random sequences of --random-length letters for S seconds of
    // wall time (0: none); --workers K processes; --seed and --replay as
    // for soak; --verbose prints a line after each length.
    int exploreLength = 5;
    double exploreSeconds = 0;
    int randomLength = 50;
    int workers = 2;
};

// "[ADDR:]PORT" of --web: 127.0.0.1 unless ADDR is given (IPv6 in
// brackets), PORT 0 to 65535. Throws UsageError.
CommandLine::WebAddress parseWebAddress(const std::string& text);

// `args` without the program name. Throws UsageError. Whether an instance
// of --hyperdeck is a recorder instance of the facility is for the run to
// say, which reads the facility.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The program's help (panelhost --help): the modes, the shared options and
// the exit statuses.
std::string usageText();

// The version of the program, from the build (the project's version).
std::string programVersion();

}  // namespace panelhost::app

#endif
