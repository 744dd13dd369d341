#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the demonstration host:
# it loads the plug-in and takes one automatic through a transmission.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel
build/bin/deckcue_demo_host build/lib/deckcue.so
