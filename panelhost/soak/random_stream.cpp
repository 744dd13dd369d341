#include "panelhost/soak/random_stream.h"

#include <limits>

namespace panelhost::soak {

RandomStream::RandomStream(uint64_t seed, uint64_t stream) {
    std::seed_seq words{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                        static_cast<uint32_t>(stream), static_cast<uint32_t>(stream >> 32)};
    engine_.seed(words);
}

int64_t RandomStream::between(int64_t low, int64_t high) {
    if (high <= low) return low;
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
    if (span == 0) return static_cast<int64_t>(next());  // the whole 64-bit range
    // Draws above the last whole multiple of the span are drawn again, so
    // that every value is equally likely.
    const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % span;
    uint64_t draw;
    do {
        draw = next();
    } while (draw >= limit);
    return static_cast<int64_t>(static_cast<uint64_t>(low) + draw % span);
}

size_t RandomStream::pick(const std::vector<int>& weights) {
    int64_t total = 0;
    for (int weight : weights) total += weight;
    int64_t draw = between(0, total - 1);
    size_t index = 0;
    for (int weight : weights) {
        if (draw < weight) return index;
        draw -= weight;
        ++index;
    }
    return weights.size() - 1;
}

}  // namespace panelhost::soak
