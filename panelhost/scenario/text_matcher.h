// How an expectation compares a found text: exactly, as a part, as a
// beginning or as an end; or, read as a whole number, against a number.
// Plain value type.
#ifndef PANELHOST_SCENARIO_TEXT_MATCHER_H
#define PANELHOST_SCENARIO_TEXT_MATCHER_H

#include <cstdint>
#include <string>

namespace panelhost::scenario {

struct TextMatcher {
    enum class Kind { is, contains, starts, ends, below, above, atLeast, atMost };
    Kind kind = Kind::is;
    std::string text;    // the text kinds
    int64_t number = 0;  // the numeric kinds

    // A numeric kind: the found text must be a whole number (see
    // integerValue in scenario_text.h), else it never matches.
    bool numeric() const;
    bool matches(const std::string& found) const;
    // "is \"0\"", "contains \"Recording\"", "below 750", ... with the text made visible.
    std::string describe() const;
};

// The matcher's words as a scenario writes them ("is", "contains", "starts",
// "ends", "below", "above", "at least", "at most").
const char* keywordOf(TextMatcher::Kind kind);

}  // namespace panelhost::scenario

#endif
