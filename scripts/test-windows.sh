#!/usr/bin/env bash
# Cross-builds the plug-in, its libraries, the panelhost program and the
# Windows tests for 32-bit Windows, and runs the tests under wine. Installs what is missing
# first. BUILD_DIR (default build-win) and CMAKE_ARGS (extra configure
# arguments) may be set. The plug-in is $BUILD_DIR/bin/deckcue.dll.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-win}
scripts/install-deps.sh
scripts/install-windows-deps.sh "$build_dir"

# A wine of the build's own, set up before the build: test discovery runs
# the test programs under wine already.
export WINEPREFIX="$PWD/$build_dir/wineprefix"
export WINEDEBUG=-all                # wine's own diagnostics are not test output
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine to offer installing
export WINEARCH=win32
unset DISPLAY                        # console programs only; no window may open
mkdir -p "$WINEPREFIX"
# Stops this prefix's wineserver, if one runs, and waits until it is gone.
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
# A server that stays up, and an initialised prefix, before anything runs: a
# server started by the first test would hold CTest's output pipes open. One
# left from an earlier run may be on its way out, so it goes first.
stop_wine
trap stop_wine EXIT
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1

# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake ${CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 300
