// Splits a reply text into blank-separated tokens, with quoting.
#ifndef DECKCUE_FRAMEWORK_VELK_DECODER_H
#define DECKCUE_FRAMEWORK_VELK_DECODER_H

#include <cstdint>

// One allocation, the copy of the text; the tokens point into it.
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
