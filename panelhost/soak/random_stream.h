// A seeded stream of random numbers, the same on every platform: the
// standard's 64-bit Mersenne twister seeded through std::seed_seq (both
// exactly specified), with the conversions to ranges done here rather than
// by the standard distributions, whose results differ between libraries.
//
// Each automatic of a soak draws from a stream of its own, named by the
// seed and its index, so that its day does not depend on how many others
// run beside it.
//
// Threads: one at a time; a plain value.
#ifndef PANELHOST_SOAK_RANDOM_STREAM_H
#define PANELHOST_SOAK_RANDOM_STREAM_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace panelhost::soak {

class RandomStream {
public:
    RandomStream(uint64_t seed, uint64_t stream);

    uint64_t next() { return engine_(); }
    // Uniform in [low, high], both included; low when high < low.
    int64_t between(int64_t low, int64_t high);
    // True `percent` times in a hundred.
    bool percent(int percent) { return between(0, 99) < percent; }
    // An index into `weights`, each as likely as its weight (all >= 0, not
    // all 0).
    size_t pick(const std::vector<int>& weights);

private:
    std::mt19937_64 engine_;
};

}  // namespace panelhost::soak

#endif
