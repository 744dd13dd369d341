#include "panelhost/facility/retry_schedule.h"

#include <algorithm>
#include <stdexcept>

namespace panelhost {

RetrySchedule::RetrySchedule(int64_t firstMs, int64_t longestMs, int jitterPercent, uint32_t seed)
    : firstMs_(firstMs), longestMs_(longestMs), jitterPercent_(jitterPercent), nominalMs_(firstMs),
      random_(seed == 0 ? 1 : seed) {
    if (firstMs < 1 || longestMs < firstMs) {
        throw std::invalid_argument("retry waits must be 1 ms or more, the longest not below the first");
    }
    if (jitterPercent < 0 || jitterPercent > 50) throw std::invalid_argument("the retry jitter is 0 to 50 percent");
}

int64_t RetrySchedule::nextWaitMs() {
    const int64_t nominal = nominalMs_;
    nominalMs_ = std::min(nominalMs_ * 2, longestMs_);
    const int64_t share = nominal * jitterPercent_ / 100;
    if (share <= 0) return nominal;
    // The generator's own output, reduced by hand: the same on every library.
    const int64_t cut = static_cast<int64_t>(random_() % static_cast<uint64_t>(share + 1));
    return std::max<int64_t>(1, nominal - cut);
}

}  // namespace panelhost
