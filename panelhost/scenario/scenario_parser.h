// Reads scenario files (the language is described in panelhost/README.md).
// Pure: no I/O except readScenarioFile, which reads the one file it names.
#ifndef PANELHOST_SCENARIO_SCENARIO_PARSER_H
#define PANELHOST_SCENARIO_SCENARIO_PARSER_H

#include <stdexcept>
#include <string>

#include "panelhost/scenario/scenario.h"
#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

// A scenario that cannot be read. what() is "PATH:LINE: message" (or
// "PATH: message" when no one line is at fault).
class ScenarioFileError : public std::runtime_error {
public:
    ScenarioFileError(const std::string& path, int line, const std::string& message);
    const std::string& path() const { return path_; }
    int line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    std::string path_;
    int line_;
    std::string message_;
};

// Parses a whole scenario text. `path` names it in messages; relative paths
// in "facility" and "facility-file" lines are taken from `baseDir` (the
// scenario file's folder; "" leaves them as written).
Scenario parseScenario(const std::string& text, const std::string& path, const std::string& baseDir);

// Reads and parses a scenario file; its folder is the base of its relative
// paths. Throws ScenarioFileError for a file that cannot be read, too.
Scenario readScenarioFile(const std::string& path);

// One step typed at the interactive prompt: an action or an expectation, with
// no time and no set-up (those throw ScenarioSyntaxError with a message that
// says so). `line` and `atMs` of the result are 0.
Step parseCommand(const std::string& line);

}  // namespace panelhost::scenario

#endif
