#include "panelhost/scenario/duration_text.h"

namespace panelhost::scenario {

namespace {

// Milliseconds in one of the unit at `text[at...]`, advancing `at`; 0 for
// no known unit.
int64_t unitAt(const std::string& text, size_t& at) {
    auto starts = [&](const char* unit) { return text.compare(at, std::char_traits<char>::length(unit), unit) == 0; };
    if (starts("ms")) { at += 2; return 1; }
    if (starts("min")) { at += 3; return 60000; }
    if (starts("s")) { at += 1; return 1000; }
    if (starts("m")) { at += 1; return 60000; }
    if (starts("h")) { at += 1; return 3600000; }
    return 0;
}

}  // namespace

std::optional<int64_t> parseDuration(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int64_t total = 0;
    size_t at = 0;
    while (at < text.size()) {
        // NUMBER: digits, then optionally "." and digits; kept as a fraction
        // whole/scale so that no rounding happens.
        int64_t whole = 0;
        int64_t scale = 1;
        size_t digits = 0;
        bool fraction = false;
        while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || (text[at] == '.' && !fraction))) {
            if (text[at] == '.') {
                fraction = true;
            } else {
                if (whole > longestDurationMs || scale > 1000000) return std::nullopt;
                whole = whole * 10 + (text[at] - '0');
                if (fraction) scale *= 10;
                ++digits;
            }
            ++at;
        }
        if (digits == 0) return std::nullopt;
        const int64_t unit = unitAt(text, at);
        if (unit == 0) return std::nullopt;
        if (whole > longestDurationMs) return std::nullopt;
        const int64_t scaled = whole * unit;
        if (scaled % scale != 0) return std::nullopt;
        total += scaled / scale;
        if (total > longestDurationMs) return std::nullopt;
    }
    return total;
}

std::string formatDuration(int64_t ms) {
    if (ms < 0) return "-" + formatDuration(-ms);
    if (ms < 1000) return std::to_string(ms) + "ms";
    std::string text;
    const int64_t hours = ms / 3600000;
    const int64_t minutes = ms / 60000 % 60;
    const int64_t millis = ms % 60000;
    if (hours > 0) text += std::to_string(hours) + "h";
    if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
    if (millis != 0 || text.empty()) {
        text += std::to_string(millis / 1000);
        int64_t rest = millis % 1000;
        if (rest != 0) {
            std::string digits = std::to_string(rest + 1000).substr(1);
            while (digits.back() == '0') digits.pop_back();
            text += "." + digits;
        }
        text += "s";
    }
    return text;
}

}  // namespace panelhost::scenario
