#include "panelhost/facility/clip_name_rules.h"

#include <algorithm>
#include <cstring>

namespace panelhost {

namespace {

// The date and time the automatic puts after its stem, as long as it ever is.
constexpr const char* kDateAndTime = "2024-03-05T14-07-09";

std::string shown(char c) {
    if (c == '"') return "'\"'";
    return std::string("\"") + c + "\"";
}

}  // namespace

std::string clipNameProblem(const std::string& name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; })) {
        return "it is empty";
    }
    for (char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') return "it holds a line end, which would end the command and start another";
        if (byte < 0x20 || byte == 0x7f) return "it holds a control character";
        if (c == ':') return "it holds a colon, which the deck would read as the start of another parameter";
        if (c != '\0' && std::strchr(kCharactersDecksRefuse, c) != nullptr) {
            return "it holds " + shown(c) + ", which no file name on a deck's disk may hold (a deck takes the "
                   "command and records nothing)";
        }
    }
    if (name.size() > kLongestClipName) {
        return "it is " + std::to_string(name.size()) + " bytes long, longer than the " +
               std::to_string(kLongestClipName) + " a deck's file names leave room for";
    }
    return std::string();
}

std::string clipNameStemProblem(const std::string& stem) {
    if (stem.empty()) return std::string();
    const std::string problem = clipNameProblem(stem + kDateAndTime);
    if (problem.empty()) return std::string();
    return "every clip name made from it would be refused: " + problem;
}

}  // namespace panelhost
