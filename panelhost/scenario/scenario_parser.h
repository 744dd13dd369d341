// Reads scenario files (the language is described in panelhost/README.md).
// Pure: no I/O except readScenarioFile, which reads the file it names and
// the files it includes, and the include reader a caller hands in.
#ifndef PANELHOST_SCENARIO_SCENARIO_PARSER_H
#define PANELHOST_SCENARIO_SCENARIO_PARSER_H

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "panelhost/scenario/scenario.h"
#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

// One thing wrong with a scenario: where (line 0 when no one line is at
// fault) and what.
struct ScenarioProblem {
    std::string path;
    int line = 0;
    std::string message;
};

// "PATH:LINE: message", or "PATH: message" for line 0.
std::string problemLine(const ScenarioProblem& problem);

// A scenario that cannot be read, with every problem found in it, in the
// order found. what() is one "PATH:LINE: message" (or "PATH: message") line
// per problem, joined by line ends; path(), line() and message() are the
// first problem's.
class ScenarioFileError : public std::runtime_error {
public:
    ScenarioFileError(const std::string& path, int line, const std::string& message);
    // `problems` must not be empty.
    explicit ScenarioFileError(std::vector<ScenarioProblem> problems);
    const std::string& path() const { return problems_.front().path; }
    int line() const { return problems_.front().line; }
    const std::string& message() const { return problems_.front().message; }
    const std::vector<ScenarioProblem>& problems() const { return problems_; }

private:
    std::vector<ScenarioProblem> problems_;
};

// How many nested includes a scenario may have (a file that includes a file
// that includes a file is 2 deep).
constexpr int mostIncludeDepth = 8;
// How many includes one scenario may read in all, so that files including
// each other many times over cannot make it read without end.
constexpr int mostIncludes = 1000;
// How many problems one ScenarioFileError lists; one more says how many
// were left out.
constexpr size_t mostListedProblems = 100;

// The text of an included file, given the path as the scenario names it
// (already joined to the including file's folder); nullopt, with `why` set
// to a short reason, when it cannot be read.
using IncludeReader = std::function<std::optional<std::string>(const std::string& path, std::string& why)>;

// Parses a whole scenario text. `path` names it in messages; relative paths
// in "facility", "facility-file" and "include" lines are taken from `baseDir`
// (the scenario file's folder; "" leaves them as written). Without
// `include`, an include line is a problem. Throws ScenarioFileError with
// every problem found: after a malformed line the parser goes on at the next.
Scenario parseScenario(const std::string& text, const std::string& path, const std::string& baseDir,
                       const IncludeReader& include = {});

// Reads and parses a scenario file, and the files it includes from disk; its
// folder is the base of its relative paths. Throws ScenarioFileError for a
// file that cannot be read, too.
Scenario readScenarioFile(const std::string& path);

// One step typed at the interactive prompt: an action or an expectation, with
// no time, no set-up and no "within" (those throw ScenarioSyntaxError with a
// message that says so). `line` and `atMs` of the result are 0.
Step parseCommand(const std::string& line);

}  // namespace panelhost::scenario

#endif
