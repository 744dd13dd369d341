// Test control of the configuration library: not part of its interface;
// only tests use it.
#ifndef VELK_CONFIG_TESTING_H
#define VELK_CONFIG_TESTING_H

#include <cstddef>

#include "velk_config.h"

// Sets the largest document file that is read (velk_config_default_size_limit
// until changed) and returns the limit it replaces.
VELK_CONFIG_API std::size_t velk_config_set_size_limit(std::size_t bytes);

#endif
