#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# BUILD_DIR (default build) and CMAKE_ARGS (extra configure arguments) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja ${CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 300
