#include "panelhost/scenario/svg_text.h"

#include <cstdint>

namespace panelhost::scenario {

namespace {

const char* const kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const char* const kEllipsis = "\xE2\x80\xA6";     // U+2026

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `at` and its code point, or 0
// for a byte that starts none (overlong forms and surrogates included).
std::size_t sequenceAt(const std::string& text, std::size_t at, uint32_t& point) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    uint32_t lowest = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (!continuation(next)) return 0;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t point = 0;
        const std::size_t length = sequenceAt(text, at, point);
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
        const std::size_t length = sequenceAt(text, at, point);
        at += length == 0 ? 1 : length;
        ++count;
    }
    return count;
}

std::string cutToCharacters(const std::string& text, std::size_t most) {
    if (most == 0) return "";
    if (characterCount(text) <= most) return text;
    std::size_t at = 0;
    for (std::size_t kept = 0; kept + 1 < most && at < text.size(); ++kept) {
        uint32_t point = 0;
        const std::size_t length = sequenceAt(text, at, point);
        at += length == 0 ? 1 : length;
    }
    return text.substr(0, at) + kEllipsis;
}

}  // namespace panelhost::scenario
