#!/usr/bin/env bash
# Builds the Debian package deckcue_VERSION_ARCH.deb (cpack -G DEB) in a
# Release build folder of its own, without the tests, with the manual pages,
# and proves that the package's tree runs on its own: unpacked with dpkg-deb
# -x into a scratch folder, with the build folder moved away, every library
# the programs and the plug-in load is found (ours in the unpacked tree, the
# others in packages that Depends names), panelhost demo and
# hyperdeck-emulator --help run from it, taking the plug-in, the facility and
# our libraries from the unpacked tree; man -l shows each manual page; and
# /usr/share/doc/deckcue holds the README, the copyright file and the
# changelog of the package's version.
# BUILD_DIR (default build-package) may be set; the package stays in it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-package}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DDECKCUE_BUILD_TESTS=OFF -DDECKCUE_MANPAGES=ON >/dev/null
cmake --build "$build_dir" --parallel
rm -f "$build_dir"/deckcue_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
debs=("$build_dir"/deckcue_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: cpack made no single deckcue_*.deb in $build_dir" >&2
  exit 1
fi
deb=$(realpath "${debs[0]}")
echo "package: $deb"
dpkg-deb -I "$deb"

failed=0
fail() {
  echo "package.sh: $*" >&2
  failed=1
}

# Run-time dependencies: what the programs and the plug-in link (checked
# library by library below, once the package is unpacked).
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/([^)]*)//g' <<<"$depends" | tr ',|' '\n\n' | tr -d ' ')
for package in libc6 libstdc++6 libgcc-s1 libpugixml1v5; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
version=$(dpkg-deb -f "$deb" Version)

scratch=$(mktemp -d)
away="$build_dir.away-$$"
cleanup() {
  if [ -d "$away" ]; then mv "$away" "$build_dir"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM  # through the EXIT trap: the build folder comes back
dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root/usr"

# Nothing of the build folder may be reached: it is moved away while the
# unpacked tree runs (the programs know its paths from the build).
mv "$build_dir" "$away"

for file in "$root/bin/panelhost" "$root/bin/hyperdeck-emulator" "$root"/lib/*/deckcue/deckcue.so "$root"/lib/deckcue/deckcue.so; do
  [ -e "$file" ] || continue
  libraries=$(ldd "$file")
  if grep -q "not found" <<<"$libraries"; then fail "$file: a library not found:"$'\n'"$libraries"; fi
  while read -r resolved; do
    case "$resolved" in
      "$root"/*) ;;
      *) fail "$file: our library resolved outside the unpacked tree: $resolved" ;;
    esac
  done < <(sed -n 's/^[[:space:]]*libvelk_[a-z]*\.so => \(\/[^ ]*\).*/\1/p' <<<"$libraries")
  # Every other library it links itself (its NEEDED entries: what those
  # load in turn is their packages' business) comes from a package that the
  # package depends on.
  while read -r soname; do
    resolved=$(awk -v name="$soname" '$1 == name && $2 == "=>" { print $3 }' <<<"$libraries")
    case "$resolved" in "" | "$root"/*) continue ;; esac
    owner=""
    for candidate in "$resolved" "$(realpath "$resolved")" "/usr$resolved" "${resolved#/usr}"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    if [ -z "$owner" ]; then
      fail "$file: $resolved belongs to no installed package"
    elif ! grep -qxF "$owner" <<<"$names"; then
      fail "$file links $soname, of $owner, which Depends lacks: $depends"
    fi
  done < <(objdump -p "$file" | awk '$1 == "NEEDED" { print $2 }')
done

out="$scratch/demo.out"
if (cd "$scratch" && env -u LD_LIBRARY_PATH "$root/bin/panelhost" demo) >"$out" 2>&1; then
  grep -q "^panelhost demo: the automatic of $root/lib/.*deckcue\.so$" "$out" ||
    fail "panelhost demo did not load the unpacked plug-in: $(head -1 "$out")"
  grep -q "facility $root/share/deckcue/example_facility," "$out" ||
    fail "panelhost demo did not run the unpacked example facility: $(sed -n 2p "$out")"
  echo "panelhost demo from the unpacked package: $(tail -1 "$out")"
else
  cat "$out" >&2
  fail "panelhost demo from the unpacked package failed"
fi
if ! (cd "$scratch" && env -u LD_LIBRARY_PATH "$root/bin/hyperdeck-emulator" --help) >"$scratch/help.out" 2>&1; then
  cat "$scratch/help.out" >&2
  fail "hyperdeck-emulator --help from the unpacked package failed"
fi

# The manual pages, shown as man shows them, without a pager.
for page in man1/panelhost.1 man1/hyperdeck-emulator.1 man5/deckcue-scenario.5; do
  file="$root/share/man/$page.gz"
  name=$(basename "$page")
  if [ ! -f "$file" ]; then
    fail "no manual page $page.gz in the package"
    continue
  fi
  shown=$(MANPAGER=cat MANWIDTH=80 man -l "$file" 2>&1) || true
  head -1 <<<"$shown" | grep -q "^${name%.*}(${name##*.})" ||
    fail "man -l $page.gz does not show ${name%.*}: $(head -3 <<<"$shown")"
done

# The package's documentation folder.
doc="$root/share/doc/deckcue"
for file in README.md copyright changelog.gz; do
  [ -s "$doc/$file" ] || fail "no $file in /usr/share/doc/deckcue"
done
if [ -s "$doc/copyright" ]; then
  head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "/usr/share/doc/deckcue/copyright is not in the machine-readable format"
fi
if [ -s "$doc/changelog.gz" ]; then
  logged=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1) || true
  [ "$logged" = "$version" ] || fail "the changelog's latest version is $logged, the package's $version"
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "package.sh: $(basename "$deb") runs from its own tree, with its manual pages and documentation"
