// Reading UTF-8 one character at a time, for the writers that must not pass
// on a malformed byte (the timeline picture's XML, the web page's JSON).
#ifndef PANELHOST_CORE_UTF8_SEQUENCE_H
#define PANELHOST_CORE_UTF8_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace panelhost {

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), with
// its code point in `point`; 0 for a byte that starts none: a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, or past
// U+10FFFF.
inline std::size_t utf8SequenceAt(const std::string& text, std::size_t at, uint32_t& point) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    std::size_t length = 0;
    uint32_t lowest = 0;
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
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace panelhost

#endif
