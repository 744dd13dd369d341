// How long the idle run of the deck-link benchmarks lasts (deck_link_bench.cpp),
// set by bench_main.cpp from its command line before the benchmarks run.
#ifndef DECKCUE_BENCH_DECK_LINK_BENCH_H
#define DECKCUE_BENCH_DECK_LINK_BENCH_H

namespace bench {

void setIdleSeconds(double seconds);
double idleSeconds();

}  // namespace bench

#endif
