#include "panelhost/web/run_token.h"

#include <cstdint>
#include <random>

namespace panelhost::web {

RunToken RunToken::generate() {
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // random_device yields 32 bits a call on every platform we build for;
    // take exactly that many of each call.
    for (int word = 0; word < 4; ++word) {
        const uint32_t bits = static_cast<uint32_t>(device());
        for (int shift = 28; shift >= 0; shift -= 4) text += digits[(bits >> shift) & 0xFu];
    }
    return RunToken(text);
}

bool RunToken::matches(const std::string& candidate) const {
    if (candidate.empty() || text_.empty()) return false;
    // Every character is compared whatever came before, so the time taken
    // does not tell how much of a guess was right.
    unsigned difference = candidate.size() == text_.size() ? 0u : 1u;
    for (size_t i = 0; i < candidate.size(); ++i) {
        difference |= static_cast<unsigned char>(candidate[i]) ^
                      static_cast<unsigned char>(text_[i % text_.size()]);
    }
    return difference == 0;
}

}  // namespace panelhost::web
