// The console's command path as the web panel sees it: a line carried out
// for one automatic exactly as a line typed at the run's console is, and
// what the console printed for it. The run mode implements it over its
// console (interactive_mode.cpp); the web panel knows nothing else of it.
#ifndef PANELHOST_WEB_COMMAND_SINK_H
#define PANELHOST_WEB_COMMAND_SINK_H

#include <string>

namespace panelhost::web {

class CommandSink {
public:
    virtual ~CommandSink() = default;
    // Host thread. `composite` names the automatic the line acts on; the
    // console's own choice for typed lines is left as it was. Returns what
    // the console printed for the line (its error lines start "error: ").
    virtual std::string runFor(const std::string& composite, const std::string& line) = 0;
};

}  // namespace panelhost::web

#endif
