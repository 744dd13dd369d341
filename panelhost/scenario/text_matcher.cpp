/*
 * Tests a found text against one condition and words that condition for messages. numeric() splits
 * the kinds in two: the four comparisons use number, the others use text, and both matches and
 * describe follow that split. A new kind therefore needs a place in numeric(), matches and
 * keywordOf.
 */
#include "panelhost/scenario/text_matcher.h"

#include <optional>

#include "panelhost/scenario/scenario_text.h"

namespace panelhost::scenario {

bool TextMatcher::numeric() const {
    return kind == Kind::below || kind == Kind::above || kind == Kind::atLeast || kind == Kind::atMost;
}

bool TextMatcher::matches(const std::string& found) const {
    if (numeric()) {
        const std::optional<int64_t> value = integerValue(found);
        // Text that is no whole 64-bit number meets no numeric condition, so "12 V" fails both at
        // most 20 and above 20.
        if (!value) return false;
        switch (kind) {
            case Kind::below: return *value < number;
            case Kind::above: return *value > number;
            case Kind::atLeast: return *value >= number;
            case Kind::atMost: return *value <= number;
            default: return false;
        }
    }
    switch (kind) {
        case Kind::is: return found == text;
        case Kind::contains: return found.find(text) != std::string::npos;
        // A found text shorter than text compares unequal here. An empty text matches anything
        // under contains, starts and ends.
        case Kind::starts: return found.compare(0, text.size(), text) == 0;
        case Kind::ends:
            // The size test comes first because the subtraction would wrap around for a shorter
            // found text and compare would throw.
            return found.size() >= text.size() && found.compare(found.size() - text.size(), text.size(), text) == 0;
        default: return false;
    }
}

const char* keywordOf(TextMatcher::Kind kind) {
    switch (kind) {
        case TextMatcher::Kind::is: return "is";
        case TextMatcher::Kind::contains: return "contains";
        case TextMatcher::Kind::starts: return "starts";
        case TextMatcher::Kind::ends: return "ends";
        case TextMatcher::Kind::below: return "below";
        case TextMatcher::Kind::above: return "above";
        case TextMatcher::Kind::atLeast: return "at least";
        case TextMatcher::Kind::atMost: return "at most";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::string TextMatcher::describe() const {
    return std::string(keywordOf(kind)) + " " + (numeric() ? std::to_string(number) : visible(text));
}

}  // namespace panelhost::scenario
