/*
 * Each problem becomes one line of text and is escaped whole; the line end is added after the
 * escaping, so it stays a real one.
 */
#include "panelhost/app/terminal_text.h"

#include "panelhost/core/text_escape.h"
#include "panelhost/scenario/scenario_parser.h"

namespace panelhost::app {

std::string terminalText(const std::string& line) { return escape::terminal(line); }

void printProblems(const scenario::ScenarioFileError& error, std::ostream& out) {
    for (const scenario::ScenarioProblem& problem : error.problems()) {
        out << terminalText(scenario::problemLine(problem)) << '\n';
    }
}

}  // namespace panelhost::app
