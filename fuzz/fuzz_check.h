// A property a fuzz target checks: a false one stops the run at once, so
// libFuzzer keeps the input that broke it.
#ifndef DECKCUE_FUZZ_FUZZ_CHECK_H
#define DECKCUE_FUZZ_FUZZ_CHECK_H

#include <cstdlib>

inline void check(bool condition) {
    if (!condition) std::abort();
}

#endif
