#include "panelhost/app/usage_line.h"

namespace panelhost::app {

std::string usageLine(const std::string& problem, const std::string& helpCommand) {
    std::string line;
    for (const char c : problem) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            line += "\\x";
            line += digits[byte >> 4];
            line += digits[byte & 0xf];
        } else {
            line += c;
        }
    }
    return line + " (try " + helpCommand + " --help)";
}

}  // namespace panelhost::app
