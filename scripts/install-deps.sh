#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzzers need,
# only where one is missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libpugixml-dev libbenchmark-dev
          clang libclang-rt-14-dev binutils libasio-dev libcli11-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt_get=(apt-get)
else
  apt_get=(sudo apt-get)
fi
echo "Installing: ${missing[*]}"
"${apt_get[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
