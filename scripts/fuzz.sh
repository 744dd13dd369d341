#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under the sanitizers (pugixml
# compiled from Debian's source with the same instrumentation) and runs each
# for a bounded time: FUZZ_SECONDS, default 20. Names given on the command
# line (scripts/fuzz.sh velk_config_fuzz) run only those targets.
#
# Each target starts from its committed seed corpus, fuzz/corpus/TARGET,
# copied to a scratch folder so that the committed one stays as it is, with
# fuzz/TARGET.dict as its dictionary and the flags of fuzz/TARGET.options
# (one a line, such as -max_len=65536) when they exist. Each prints its final
# coverage line and statistics. A crash, a hang or a property that failed
# fails the script, with the reproducer's path (under BUILD_DIR/fuzz-findings;
# run the target on that file to see it again).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
scripts/pugixml-source.sh "$build_dir"
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DDECKCUE_FUZZ=ON
cmake --build "$build_dir" --parallel

findings="$PWD/$build_dir/fuzz-findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -gt 0 ]; then
  fuzzers=()
  for name in "$@"; do fuzzers+=("$build_dir/bin/$name"); done
else
  fuzzers=("$build_dir"/bin/*_fuzz)
fi

found=0
failed=()
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  [ -x "$fuzzer" ] || { echo "no fuzz target $name in $build_dir/bin" >&2; failed+=("$name"); continue; }
  found=1
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds=0
  if [ -d "fuzz/corpus/$name" ]; then
    cp -R "fuzz/corpus/$name/." "$corpus/"
    seeds=$(find "fuzz/corpus/$name" -type f | wc -l)
  fi
  options=()
  [ -f "fuzz/$name.dict" ] && options+=("-dict=fuzz/$name.dict")
  if [ -f "fuzz/$name.options" ]; then
    while read -r flag; do
      case "$flag" in ''|'#'*) ;; *) options+=("$flag") ;; esac
    done <"fuzz/$name.options"
  fi
  echo "== $name for ${seconds}s ($seeds seeds${options[*]:+, ${options[*]}})"
  log="$work/$name.log"
  status=0
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  # The final coverage line, then the statistics; the dictionary libFuzzer
  # recommends at the end is left out.
  final=$(grep -a -E '^#[0-9]+[[:space:]]+DONE ' "$log" | tail -n 1 || true)
  [ -n "$final" ] || final=$(grep -a -E ' cov: ' "$log" | tail -n 1 || true)
  echo "${final:-no coverage line}"
  grep -a -E '^stat::' "$log" || true
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    # What went wrong: the report, without the recommended dictionary.
    sed '/^###### Recommended dictionary/,/^###### End of recommended dictionary/d' "$log" | tail -n 60
    reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    echo "$name FAILED (exit $status); reproducer: ${reproducer:-none written}"
    [ -z "$reproducer" ] || echo "  again: $fuzzer $reproducer"
  fi
done
[ "$found" -eq 1 ] || { echo "no fuzz targets were built" >&2; exit 1; }
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
