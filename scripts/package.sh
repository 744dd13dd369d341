#!/usr/bin/env bash
# Builds the Debian package deckcue_VERSION_ARCH.deb (cpack -G DEB) in a
# Release build folder of its own, without the tests, and proves that the
# package's tree runs on its own: its run-time dependencies are declared, and
# unpacked with dpkg-deb -x into a scratch folder, with the build folder moved
# away, panelhost demo and hyperdeck-emulator --help run from it, taking the
# plug-in, the facility and our libraries from the unpacked tree.
# BUILD_DIR (default build-package) may be set; the package stays in it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build_dir=${BUILD_DIR:-build-package}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DDECKCUE_BUILD_TESTS=OFF >/dev/null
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

# Run-time dependencies: what the programs and the plug-in link.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/([^)]*)//g' <<<"$depends" | tr ',|' '\n\n' | tr -d ' ')
for package in libc6 libstdc++6 libgcc-s1 libpugixml1v5; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done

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

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "package.sh: $(basename "$deb") runs from its own tree"
