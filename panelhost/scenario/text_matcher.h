// How an expectation compares a found text: exactly, as a part, as a
// beginning or as an end. Plain value type.
#ifndef PANELHOST_SCENARIO_TEXT_MATCHER_H
#define PANELHOST_SCENARIO_TEXT_MATCHER_H

#include <string>

namespace panelhost::scenario {

struct TextMatcher {
    enum class Kind { is, contains, starts, ends };
    Kind kind = Kind::is;
    std::string text;

    bool matches(const std::string& found) const;
    // "is \"0\"", "contains \"Recording\"", ... with the text made visible.
    std::string describe() const;
};

// The matcher's keyword ("is", "contains", "starts", "ends").
const char* keywordOf(TextMatcher::Kind kind);

}  // namespace panelhost::scenario

#endif
