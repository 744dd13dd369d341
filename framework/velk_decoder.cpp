/*
 * Cuts one private copy of the text into tokens by writing zero bytes over the separators and
 * keeping pointers to where tokens start, so no token has an allocation of its own.
 */
#include "framework/velk_decoder.h"

#include <cstring>

#include "framework/parent_message.h"

namespace {

// Must not exceed the length of the tokens array in the header, as decode checks only this bound.
const int maxTokens = 32;

}  // namespace

decodeVELKString::decodeVELKString(const char* text, char quoteCharacter) : quote(quoteCharacter) {
    decode(text);
}

decodeVELKString::~decodeVELKString() { delete[] buffer; }

void decodeVELKString::decode(const char* text) {
    for (const char*& token : tokens) token = velkEmptyText;
    count = 0;
    buffer = nullptr;
    if (text == nullptr || text[0] == '\0') return;

    const std::size_t length = std::strlen(text);
    buffer = velkCopyText(text, length);

    tokens[0] = buffer;
    count = 1;
    bool insideQuotes = false;
    // For "ab 'c d' ''" the tokens start at offsets 0, 4 and 10, the last pointing at its own
    // zeroed closing quote.
    for (std::size_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        // Separators already overwritten before this one show as zero bytes.
        const bool afterSeparator = i > 0 && buffer[i - 1] == '\0';
        bool starts = false;
        if (!insideQuotes && c == quote) {
            buffer[i] = '\0';
            insideQuotes = true;
        } else if (!insideQuotes && c == ' ') {
            buffer[i] = '\0';
        } else if (insideQuotes && c == quote) {
            buffer[i] = '\0';
            insideQuotes = false;
            starts = afterSeparator;  // the quotes enclose nothing: an empty token
        } else {
            starts = afterSeparator;
        }
        if (starts) {
            // A separator has already ended the 32nd token here, so it stays terminated.
            if (count == maxTokens) break;
            tokens[count] = buffer + i;
            ++count;
        }
    }
}
