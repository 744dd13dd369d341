#!/usr/bin/env bash
# Unpacks pugixml's source from Debian's own source package into $1 (a build
# folder: $1/pugixml-VERSION/src/pugixml.cpp), for the builds that compile it
# themselves: the Windows cross build (Debian packages the library for Linux
# only) and the fuzz build (the library instrumented like our code). The
# source comes from the deb-src twin of the configured archive, which is
# added when missing; apt checks the files against the archive's signed
# index. Needs dpkg-dev (dpkg-source). Runs apt-get update as root, or
# through sudo. Quick when the source is already there.
set -euo pipefail

source_parent=${1:?usage: pugixml-source.sh BUILD_DIR}
mkdir -p "$source_parent"
if compgen -G "$source_parent/pugixml-*/src/pugixml.cpp" >/dev/null; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi

sources_file=/etc/apt/sources.list.d/deckcue-deb-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # Mirror the binary entries of the configured archive as source entries.
  [ -f /etc/apt/sources.list.d/debian.sources ] || {
    echo "no /etc/apt/sources.list.d/debian.sources to take the archive from" >&2; exit 1; }
  sed 's/^Types: *deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    | "${sudo[@]}" tee "$sources_file" >/dev/null
fi
update() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update -qq; }
# The source indexes come only with an update: one is needed unless apt
# already knows the package's source.
updated=0
if ! apt-cache showsrc pugixml 2>/dev/null | grep -q '^Package: pugixml'; then
  update
  updated=1
fi

# Said only when it goes wrong: the fetch is chatty, and warns that it runs
# as root. Indexes older than the archive fail the fetch: updated once more.
log="$source_parent/pugixml-source.log"
fetch() {
  (cd "$source_parent" && apt-get source -qq pugixml) >"$log" 2>&1 &&
    compgen -G "$source_parent/pugixml-*/src/pugixml.cpp" >/dev/null
}
if ! fetch && { [ "$updated" -eq 1 ] || ! update || ! fetch; }; then
  cat "$log" >&2
  echo "pugixml's source did not unpack into $source_parent" >&2
  exit 1
fi
