#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in release mode and runs
# them: every benchmark repeated (REPETITIONS, default 10) with the medians
# reported, then the table of each figure against its floor, both measured
# in this same run.
#
#   scripts/bench.sh [--smoke] [-- GOOGLE_BENCHMARK_FLAGS...]
#
# --smoke runs every benchmark for a few iterations, once, without the
# table: it shows that they build and run (the CI's use). Either way the
# script fails when a benchmark reports an error, such as a floor that no
# longer builds the plug-in's texts or a splitter that allocates twice.
# Flags after "--" go to the benchmark binary, e.g.
# -- --benchmark_filter=Revertive.
# BUILD_DIR (default build-bench) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDECKCUE_BENCHMARKS=ON
cmake --build "$build_dir" --parallel --target deckcue_bench deckcue
bench="$build_dir/bin/deckcue_bench"

if [ "$smoke" -eq 1 ]; then
  "$bench" --benchmark_min_time=0.0001 --benchmark_repetitions=1 "${extra[@]}"
  exit 0
fi

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(date -u '+%Y-%m-%d %H:%M UTC')"
"$bench" --benchmark_repetitions="${REPETITIONS:-10}" --benchmark_report_aggregates_only=true --ratio_table "${extra[@]}"
