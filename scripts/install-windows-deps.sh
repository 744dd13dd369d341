#!/usr/bin/env bash
# Installs what the Windows cross build and its tests under wine need, only
# where something is missing: the i686 mingw-w64 compiler (posix threads
# variant, for std::thread), wine with its 32-bit part, the source of
# pugixml from Debian's own source package, unpacked into $1 (the build
# folder) for the cross compiler, and standalone Asio's headers (Debian's
# libasio-dev), linked into $1/asio-include so that the cross compiler finds
# them without the build machine's whole /usr/include. Runs apt-get as root,
# or through sudo. Quick when everything is already in place.
set -euo pipefail

source_parent=${1:?usage: install-windows-deps.sh BUILD_DIR}

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "$@"; }

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

updated=0
update_once() {
  if [ "$updated" -eq 0 ]; then
    apt_get update -qq
    updated=1
  fi
}

# wine32 is an i386 package: the architecture comes first.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
  updated=0
fi

packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 dpkg-dev libasio-dev)
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  update_once
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The compiler named by the toolchain file must be the posix-threads one.
for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix; do
  command -v "$tool" >/dev/null || { echo "$tool is missing after the install" >&2; exit 1; }
done

# pugixml's source, from Debian's source package (shared with the fuzz build).
"$(dirname "$0")/pugixml-source.sh" "$source_parent"

# Asio is header-only and the same for every target: its two entries in
# /usr/include, and nothing else of that folder, are made visible to the
# cross compiler (cmake/windows-dependencies.cmake adds the folder).
asio_dir="$source_parent/asio-include"
mkdir -p "$asio_dir"
for entry in asio asio.hpp; do
  [ -e "/usr/include/$entry" ] || { echo "/usr/include/$entry is missing: libasio-dev did not install it" >&2; exit 1; }
  ln -sfn "/usr/include/$entry" "$asio_dir/$entry"
done
