// Test control of the configuration library: not part of its interface;
// only tests use it.
#ifndef VELK_CONFIG_TESTING_H
#define VELK_CONFIG_TESTING_H

#include <cstddef>

#include "velk_config.h"

// Sets the largest document file that is read (velk_config_default_size_limit
// until changed) and returns the limit it replaces.
VELK_CONFIG_API std::size_t velk_config_set_size_limit(std::size_t bytes);

// Puts `clock` (nanoseconds since 1970; null: the system's) in place of the
// clock that a file's stamp is judged against, and returns the one it
// replaces. A clock far ahead makes every stamp trusted at once.
VELK_CONFIG_API long long (*velk_config_set_file_clock(long long (*clock)()))();

// How many times a file has been parsed in this process.
VELK_CONFIG_API std::size_t velk_config_files_parsed();

#endif
