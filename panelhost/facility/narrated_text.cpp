/*
 * Makes one-line texts for narration: one function escapes and shortens byte by byte, the other
 * joins code and text unescaped.
 */
#include "panelhost/facility/narrated_text.h"

namespace panelhost {

std::string narratedText(const std::string& text) {
    // Control characters shown, not sent to the console; long texts cut.
    constexpr std::size_t longest = 80;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Counts input bytes, not output: 80 newlines still fit and print as 160 characters. A
        // text of exactly 80 bytes ends the loop first and gets no dots.
        if (i == longest) {
            out += "...";
            break;
        }
        // Unsigned, or bytes from 0x80 up could turn negative and pass for control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xf];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string responseText(const deckwire::Response& response) {
    std::string text = std::to_string(response.code);
    if (!response.text.empty()) text += " " + response.text;
    return text;
}

}  // namespace panelhost
