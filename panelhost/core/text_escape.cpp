#include "panelhost/core/text_escape.h"

#include <cstdint>

#include "panelhost/core/utf8_sequence.h"

namespace panelhost::escape {

namespace {

const char* const kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The escapes of the scenario language's quoted text; false for a byte it
// writes as it is.
bool scenarioEscape(char c, std::string& out) {
    switch (c) {
        case '\n': out += "\\n"; return true;
        case '\t': out += "\\t"; return true;
        case '\r': out += "\\r"; return true;
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        default: return false;
    }
}

void hexByte(unsigned char c, const char* prefix, const char* digits, std::string& out) {
    out += prefix;
    out += digits[c >> 4];
    out += digits[c & 15];
}

const char* const kLowerHex = "0123456789abcdef";
const char* const kUpperHex = "0123456789ABCDEF";

}  // namespace

std::string scenarioQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (!scenarioEscape(c, out)) out += c;
    }
    return out + "\"";
}

std::string shown(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (scenarioEscape(c, out)) continue;
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            hexByte(byte, "\\x", kLowerHex, out);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            hexByte(byte, "\\x", kLowerHex, out);
        } else {
            out += c;
        }
    }
    return out;
}

std::string message(std::string_view text, std::size_t maxChars) {
    std::string out = "\"";
    const std::size_t kept = text.size() > maxChars ? maxChars : text.size();
    for (std::size_t i = 0; i < kept; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 32 || c > 126) {
                    hexByte(c, "\\x", kUpperHex, out);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += "\"";
    if (kept < text.size()) out += "...";
    return out;
}

std::string json(const std::string& text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            uint32_t point = 0;
            const std::size_t length = utf8SequenceAt(text, i, point);
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    hexByte(c, "\\u00", kLowerHex, out);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

std::string xml(const std::string& text) {
    std::string out;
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

}  // namespace panelhost::escape
