#!/bin/sh
# deckcue.dll as a host sees it: exactly one export, load_velk_client_script,
# undecorated; and imports from the system's own DLLs only (no C++ runtime,
# libgcc or thread library of the compiler to ship beside it).
# Usage: check_dll.sh OBJDUMP DLL
set -eu
objdump=$1
dll=$2
headers=$("$objdump" -p "$dll")

# The names of the export table's name pointer table, one a line.
exports=$(printf '%s\n' "$headers" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
  inside && /^[[:space:]]*\[ *[0-9]+\]/ { print $NF; next }
  inside { inside = 0 }')
if [ "$exports" != "load_velk_client_script" ]; then
  echo "deckcue.dll must export exactly load_velk_client_script; it exports:" >&2
  printf '%s\n' "${exports:-(nothing)}" >&2
  exit 1
fi

imports=$(printf '%s\n' "$headers" | awk '/DLL Name:/ { print $3 }' | sort -u)
[ -n "$imports" ] || { echo "no import table found in $dll" >&2; exit 1; }
status=0
for name in $imports; do
  case $(printf '%s' "$name" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
    *) echo "deckcue.dll imports $name, which is no system DLL" >&2; status=1 ;;
  esac
done
[ "$status" -eq 0 ] || exit 1
echo "deckcue.dll exports only load_velk_client_script and imports only" $imports
