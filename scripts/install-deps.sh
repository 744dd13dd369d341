#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzzers and the
# package (dpkg-dev: dpkg-shlibdeps for its dependencies) need (pkg-config
# finds libedit for the run console: without it the console builds plain),
# only where one is missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libpugixml-dev libbenchmark-dev
          clang libclang-rt-14-dev binutils libasio-dev libcli11-dev libedit-dev pkg-config
          dpkg-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt_get=(apt-get)
  else
    apt_get=(sudo apt-get)
  fi
  echo "Installing: ${missing[*]}"
  "${apt_get[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm client test's packages, exactly as its lock names them, when they
# are missing or older than the lock (npm writes node_modules/.package-lock.json
# on every install). node and npm themselves are the machine's.
npm_client="$(cd "$(dirname "$0")/.." && pwd)/tests/npm_client"
if [ ! -f "$npm_client/node_modules/.package-lock.json" ] ||
   [ "$npm_client/package-lock.json" -nt "$npm_client/node_modules/.package-lock.json" ]; then
  if command -v npm >/dev/null 2>&1; then
    echo "Installing the npm client test's packages (npm ci in tests/npm_client)"
    (cd "$npm_client" && npm ci --no-audit --no-fund)
  else
    echo "npm not found: tests/npm_client's packages are not installed, and its test will fail" >&2
  fi
fi
