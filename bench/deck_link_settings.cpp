/*
 * Keeps one process-wide number, handed back exactly as last set, 0.5 until then.
 */
#include "bench/deck_link_bench.h"

namespace bench {

namespace {

double idleSecondsValue = 0.5;

}  // namespace

void setIdleSeconds(double seconds) { idleSecondsValue = seconds; }
double idleSeconds() { return idleSecondsValue; }

}  // namespace bench
