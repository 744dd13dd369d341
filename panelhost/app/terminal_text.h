// Text that comes from a file the user gave (a scenario, the facility's
// style table), made safe to print: a control character in it, such as the
// start of an escape sequence, is shown rather than acted on by the
// terminal. The one place that picks the escaper, so that it is changed
// here alone.
#ifndef PANELHOST_APP_TERMINAL_TEXT_H
#define PANELHOST_APP_TERMINAL_TEXT_H

#include <ostream>
#include <string>

namespace panelhost::scenario {
class ScenarioFileError;
}  // namespace panelhost::scenario

namespace panelhost::app {

// One line of output, its control characters escaped (no line end).
std::string terminalText(const std::string& line);

// Each problem of `error` on a line of its own ("FILE:LINE: message"),
// escaped as terminalText does.
void printProblems(const scenario::ScenarioFileError& error, std::ostream& out);

}  // namespace panelhost::app

#endif
