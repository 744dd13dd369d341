#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the sanitizers and runs each
# for a bounded time (FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DDECKCUE_FUZZ=ON
cmake --build "$build_dir" --parallel
found=0
for fuzzer in "$build_dir"/bin/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  found=1
  corpus=$(mktemp -d)
  echo "== $(basename "$fuzzer") for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
done
[ "$found" -eq 1 ] || { echo "no fuzz targets were built" >&2; exit 1; }
