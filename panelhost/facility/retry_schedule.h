// How long the real-deck driver waits before it tries a lost deck again:
// the first wait, doubled after every attempt that fails, up to the longest;
// each wait shortened by up to a share of itself at random, so that decks
// lost together (a switch that restarts) are not all tried again in step.
// The random share comes from a generator seeded by the caller, so one
// deck's waits are the same from run to run.
//
// Pure: no clock, no threads.
#ifndef PANELHOST_FACILITY_RETRY_SCHEDULE_H
#define PANELHOST_FACILITY_RETRY_SCHEDULE_H

#include <cstdint>
#include <random>

namespace panelhost {

class RetrySchedule {
public:
    // `firstMs` >= 1, `longestMs` >= `firstMs`, `jitterPercent` 0 to 50.
    // Throws std::invalid_argument otherwise.
    RetrySchedule(int64_t firstMs, int64_t longestMs, int jitterPercent, uint32_t seed);

    // The wait before the next attempt: the nominal wait less its random
    // share; the nominal wait then doubles, up to the longest.
    int64_t nextWaitMs();
    // The nominal wait the next call starts from.
    int64_t nominalMs() const { return nominalMs_; }
    // Back to the first wait (a link that proved itself).
    void reset() { nominalMs_ = firstMs_; }

private:
    int64_t firstMs_;
    int64_t longestMs_;
    int jitterPercent_;
    int64_t nominalMs_;
    std::minstd_rand random_;
};

}  // namespace panelhost

#endif
