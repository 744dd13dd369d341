// decodeVELKString over any text and quote character: count in range, every
// token inside the buffer or at the shared empty text, tokens in order, and
// below the limit the tokens together hold every character that is neither
// a quote nor a blank outside quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/parent_message.h"
#include "framework/velk_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

// The characters the splitter keeps, in order.
std::string kept(const char* text, char quote) {
    std::string out;
    bool insideQuotes = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == quote) {
            insideQuotes = !insideQuotes;
        } else if (insideQuotes || *p != ' ') {
            out += *p;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the quote character, often the usual one.
    char quote = '\'';
    if (size > 0) {
        quote = (data[0] & 1) != 0 ? '\'' : static_cast<char>(data[0]);
        ++data;
        --size;
    }
    // The host passes a zero-terminated text: it ends at the first zero byte.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();
    const std::size_t length = std::strlen(text);

    const decodeVELKString decoded(text, quote);
    check(decoded.quote == quote);
    check(decoded.count >= 0 && decoded.count <= 32);
    check((decoded.buffer == nullptr) == (length == 0));
    check((decoded.count == 0) == (length == 0));
    const char* previous = nullptr;
    std::string joined;
    for (int i = 0; i < 32; ++i) {
        const char* token = decoded.tokens[i];
        if (i >= decoded.count) {
            check(token == velkEmptyText);
            continue;
        }
        check(token >= decoded.buffer && token < decoded.buffer + length);
        check(previous == nullptr || token > previous);
        check(token + std::strlen(token) <= decoded.buffer + length);
        previous = token;
        joined += token;
    }
    check(decoded.count == 0 || decoded.tokens[0] == decoded.buffer);
    if (decoded.count < 32) check(joined == kept(text, quote));
    return 0;
}
