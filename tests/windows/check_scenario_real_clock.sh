#!/bin/sh
# Runs a shipped scenario with panelhost.exe under wine and accepts exactly
# one kind of failed expectation: one that names a time of the scenario's
# fixed clock. On Windows the plug-in reads the real clock, so its timestamps
# ("05/03/2024 09:00:20.000 ...") and clip names ("ZiD_Rot_2024-03-05T09-00-10")
# cannot match there; everything else must hold as on Linux. Where such an
# expectation compares one value exactly, what was found must still be the
# expected text with only its times different.
#   check_scenario_real_clock.sh WINE PANELHOST_EXE SCENARIO_FILE
set -u
wine=$1
program=$2
file=$3

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$wine" "$program" scenario "$file" >"$dir/out" 2>"$dir/err"
status=$?
cr=$(printf '\r')
sed "s/$cr\$//" "$dir/err" >"$dir/errors"

awk -v file="$file" -v status="$status" '
  function times(text) {
    gsub(/[0-9][0-9]\/[0-9][0-9]\/[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]/, "<time>", text)
    gsub(/[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]-[0-9][0-9]-[0-9][0-9]/, "<time>", text)
    return text
  }
  function fault(message) { print "check_scenario_real_clock: " message; faults++ }
  BEGIN { prefix = file ":"; failed = 0; faults = 0; summary = "" }
  index($0, prefix) == 1 && substr($0, length(prefix) + 1) ~ /^[0-9]+: expectation does not hold: / {
    source = substr($0, length(prefix) + 1)
    sub(/^[0-9]+: expectation does not hold: /, "", source)
    failed++
    exact = ""
    if (times(source) == source) fault("an expectation that names no fixed time did not hold: " $0)
    else print "times not compared here: " source
    next
  }
  /^  expected: / {
    text = $0
    exact = ""
    if (match(text, / is "/)) { exact = substr(text, RSTART + 4) }
    next
  }
  /^  found:    / {
    found = substr($0, 13)
    if (exact != "" && substr(found, 1, 1) == "\"" && times(found) != times(exact))
      fault("found " found ", which differs from " exact " in more than its times")
    exact = ""
    next
  }
  index($0, "FAIL " prefix) == 1 { summary = $0; next }
  { fault("unexpected message: " $0) }
  END {
    if (failed == 0 && status != 0) fault("exit status " status " with no failed expectation")
    if (failed > 0) {
      if (status != 1) fault("exit status " status ", expected 1")
      want = "FAIL " file ": " failed " of "
      if (index(summary, want) != 1 || summary ~ /could not/) fault("the summary \"" summary "\" does not count " failed " failures")
    }
    exit faults > 0
  }
' "$dir/errors"
verdict=$?
if [ "$verdict" -ne 0 ]; then
  echo "--- standard output ---"
  cat "$dir/out"
  echo "--- standard error ---"
  cat "$dir/errors"
  exit 1
fi
echo "held on the real clock: $file"
