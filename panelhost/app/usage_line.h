// The one line a program of the panel host prints for a command line it
// cannot use, "PROBLEM (try COMMAND --help)", shared by panelhost and
// hyperdeck-emulator so that both say it alike.
#ifndef PANELHOST_APP_USAGE_LINE_H
#define PANELHOST_APP_USAGE_LINE_H

#include <string>

namespace panelhost::app {

// `problem` with where to find the help. The problem may quote an argument:
// its control characters are shown as \xHH, so a line end in one cannot
// split the message and an escape sequence cannot reach the terminal.
std::string usageLine(const std::string& problem, const std::string& helpCommand);

// CLI11's count of an option's arguments said plainly: "--port needs a
// value" for an option that ended the line, "--port is given twice" for
// one given more often than it is taken; other texts as they are.
std::string plainArgumentCount(const std::string& parserText);

}  // namespace panelhost::app

#endif
