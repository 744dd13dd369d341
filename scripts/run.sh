#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the demonstration:
# panelhost loads the plug-in into a simulated facility and takes one
# automatic through a transmission cycle in virtual time, narrating it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --parallel
build/bin/panelhost demo
