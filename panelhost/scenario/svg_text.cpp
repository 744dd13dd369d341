/*
 * Escapes, counts and cuts text by stepping through it with utf8SequenceAt. All three functions
 * treat a length of 0 as one stray byte and move on by 1, so they finish on any input and agree on
 * what one character is.
 */
#include "panelhost/scenario/svg_text.h"

#include <cstdint>

#include "panelhost/core/utf8_sequence.h"

namespace panelhost::scenario {

namespace {

const char* const kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const char* const kEllipsis = "\xE2\x80\xA6";     // U+2026

}  // namespace

std::string xmlEscaped(const std::string& text) {
    std::string out;
    // Leaves an eighth of slack for entities; a text that needs more just grows the string.
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t point = 0;
        const std::size_t length = utf8SequenceAt(text, at, point);
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
        switch (point) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default:
                // Tab, line end and carriage return were handled above, so what remains below 0x20
                // is replaced.
                if (point < 0x20 || point == 0xFFFE || point == 0xFFFF) {
                    out += kReplacement;
                } else {
                    out.append(text, at, length);
                }
        }
        at += length;
    }
    return out;
}

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t point = 0;
        const std::size_t length = utf8SequenceAt(text, at, point);
        at += length == 0 ? 1 : length;
        ++count;
    }
    return count;
}

std::string cutToCharacters(const std::string& text, std::size_t most) {
    if (most == 0) return "";
    // Text that fits is returned as it is, without an ellipsis.
    if (characterCount(text) <= most) return text;
    std::size_t at = 0;
    // Keeps most - 1 characters and leaves the last place for the ellipsis: "abcdef" cut to 4
    // gives "abc…", and cut to 1 gives "…" alone.
    for (std::size_t kept = 0; kept + 1 < most && at < text.size(); ++kept) {
        uint32_t point = 0;
        const std::size_t length = utf8SequenceAt(text, at, point);
        at += length == 0 ? 1 : length;
    }
    return text.substr(0, at) + kEllipsis;
}

}  // namespace panelhost::scenario
