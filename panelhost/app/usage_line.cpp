/*
 * Builds the one-line message for a bad command line, and rewords the parser's argument-count
 * texts before they go into it.
 */
#include "panelhost/app/usage_line.h"

namespace panelhost::app {

std::string usageLine(const std::string& problem, const std::string& helpCommand) {
    std::string line;
    for (const char c : problem) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below 0x20,
        // so UTF-8 text would be escaped too.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            line += "\\x";
            // High half first: byte 0x1b gives "1", then "b".
            line += digits[byte >> 4];
            line += digits[byte & 0xf];
        } else {
            line += c;
        }
    }
    return line + " (try " + helpCommand + " --help)";
}

std::string plainArgumentCount(const std::string& parserText) {
    const std::size_t colon = parserText.find(':');
    if (colon == std::string::npos || parserText.rfind("--", 0) != 0) return parserText;
    const std::string option = parserText.substr(0, colon);
    if (parserText.find(": At Most ", colon) == colon) return option + " is given twice";
    return option + " needs a value";
}

}  // namespace panelhost::app
