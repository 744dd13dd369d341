// Splits a reply text into blank-separated tokens, with quoting.
#ifndef DECKCUE_FRAMEWORK_VELK_DECODER_H
#define DECKCUE_FRAMEWORK_VELK_DECODER_H

#include <cstdint>

// One allocation, the copy of the text; the tokens point into it.
//
// Blanks (the space character only) separate tokens outside quotes; a quote
// ends the token before it and the quoted text, blanks included, is a token
// of its own ("''" is an empty one). The first token always starts at the
// beginning of the text, so a leading blank or quote gives an empty first
// token. At most 32 tokens; the rest of the text is ignored.
class decodeVELKString {
public:
    // `text` may be null.
    decodeVELKString(const char* text, char quoteCharacter);
    virtual ~decodeVELKString();
    decodeVELKString(const decodeVELKString&) = delete;
    decodeVELKString& operator=(const decodeVELKString&) = delete;

    const char* tokens[32];  // unfilled entries point to the shared empty text
    int32_t count;           // 0 to 32
    char* buffer;            // null for a null or empty text
    char quote;

private:
    void decode(const char* text);
};

#endif
