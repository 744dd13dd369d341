#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzzers and the
# package (dpkg-dev: dpkg-shlibdeps for its dependencies) need (pkg-config
# finds libedit for the run console: without it the console builds plain;
# librestinio-dev, with libfmt-dev and libhttp-parser-dev, serves the run's
# web panel, which the browser test drives in Debian's chromium), only where
# one is missing. Runs apt-get as root, or through sudo, waiting for an
# install already running elsewhere rather than failing on its lock.
set -euo pipefail

packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libpugixml-dev libbenchmark-dev
          clang libclang-rt-14-dev binutils libasio-dev libcli11-dev libedit-dev pkg-config
          dpkg-dev librestinio-dev libfmt-dev libhttp-parser-dev chromium
          # scdoc makes the manual pages; man-db's man shows them in the package's check
          scdoc man-db)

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
  apt_get+=(-o DPkg::Lock::Timeout=600)
  "${apt_get[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm packages of the tests that run under node, exactly as each lock
# names them, when they are missing or older than the lock (npm writes
# node_modules/.package-lock.json on every install). node and npm
# themselves are the machine's; no browser is downloaded (the browser test
# drives Debian's chromium).
install_npm_packages() {
  local folder=$1 what=$2
  if [ ! -f "$folder/node_modules/.package-lock.json" ] ||
     [ "$folder/package-lock.json" -nt "$folder/node_modules/.package-lock.json" ]; then
    if command -v npm >/dev/null 2>&1; then
      echo "Installing the $what's packages (npm ci in ${folder#"$root"/})"
      (cd "$folder" && npm ci --no-audit --no-fund)
    else
      echo "npm not found: ${folder#"$root"/}'s packages are not installed, and the $what will fail" >&2
    fi
  fi
}
root="$(cd "$(dirname "$0")/.." && pwd)"
install_npm_packages "$root/tests/npm_client" "npm client test"
install_npm_packages "$root/tests/browser" "web panel's browser test"
