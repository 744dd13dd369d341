#include "panelhost/scenario/text_matcher.h"

#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

bool TextMatcher::matches(const std::string& found) const {
    switch (kind) {
        case Kind::is: return found == text;
        case Kind::contains: return found.find(text) != std::string::npos;
        case Kind::starts: return found.compare(0, text.size(), text) == 0;
        case Kind::ends:
            return found.size() >= text.size() && found.compare(found.size() - text.size(), text.size(), text) == 0;
    }
    return false;
}

const char* keywordOf(TextMatcher::Kind kind) {
    switch (kind) {
        case TextMatcher::Kind::is: return "is";
        case TextMatcher::Kind::contains: return "contains";
        case TextMatcher::Kind::starts: return "starts";
        case TextMatcher::Kind::ends: return "ends";
    }
    return "?";
}

std::string TextMatcher::describe() const { return std::string(keywordOf(kind)) + " " + visible(text); }

}  // namespace panelhost::scenario
