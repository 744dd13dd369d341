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

# pugixml's source, from the deb-src twin of the configured Debian archive.
mkdir -p "$source_parent"
if ! compgen -G "$source_parent/pugixml-*/src/pugixml.cpp" >/dev/null; then
  sources_file=/etc/apt/sources.list.d/deckcue-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # Mirror the binary entries of the configured archive as source entries.
    [ -f /etc/apt/sources.list.d/debian.sources ] || {
      echo "no /etc/apt/sources.list.d/debian.sources to take the archive from" >&2; exit 1; }
    sed 's/^Types: *deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | "${sudo[@]}" tee "$sources_file" >/dev/null
    updated=0
  fi
  update_once
  # apt checks the files against the archive's signed index. Said only when
  # it goes wrong: the fetch is chatty, and warns that it runs as root.
  log="$source_parent/pugixml-source.log"
  if ! (cd "$source_parent" && apt-get source -qq pugixml) >"$log" 2>&1 ||
     ! compgen -G "$source_parent/pugixml-*/src/pugixml.cpp" >/dev/null; then
    cat "$log" >&2
    echo "pugixml's source did not unpack into $source_parent" >&2
    exit 1
  fi
fi

# Asio is header-only and the same for every target: its two entries in
# /usr/include, and nothing else of that folder, are made visible to the
# cross compiler (cmake/windows-dependencies.cmake adds the folder).
asio_dir="$source_parent/asio-include"
mkdir -p "$asio_dir"
for entry in asio asio.hpp; do
  [ -e "/usr/include/$entry" ] || { echo "/usr/include/$entry is missing: libasio-dev did not install it" >&2; exit 1; }
  ln -sfn "/usr/include/$entry" "$asio_dir/$entry"
done
