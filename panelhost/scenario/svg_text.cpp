/*
 * Escapes text for SVG and counts or cuts it by character, stepping over one UTF-8 sequence at a
 * time; a byte that starts no valid sequence is passed as one character.
 */
#include "panelhost/scenario/svg_text.h"

#include <cstdint>

#include "panelhost/core/text_escape.h"
#include "panelhost/core/utf8_sequence.h"

namespace panelhost::scenario {

namespace {

const char* const kEllipsis = "\xE2\x80\xA6";  // U+2026

}  // namespace

std::string xmlEscaped(const std::string& text) { return escape::xml(text); }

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
    if (characterCount(text) <= most) return text;
    std::size_t at = 0;
    // Keeps most - 1 characters and leaves the last place to the ellipsis: with most 5, "abcdefg"
    // becomes "abcd…"; with most 1 only the ellipsis remains.
    for (std::size_t kept = 0; kept + 1 < most && at < text.size(); ++kept) {
        uint32_t point = 0;
        const std::size_t length = utf8SequenceAt(text, at, point);
        at += length == 0 ? 1 : length;
    }
    return text.substr(0, at) + kEllipsis;
}

}  // namespace panelhost::scenario
