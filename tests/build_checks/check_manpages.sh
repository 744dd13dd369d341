#!/bin/bash
# The manual pages tell of everything the programs offer: every mode and
# option that panelhost's help lists (the program's and each mode's), every
# option and console command of hyperdeck-emulator's help, and every
# statement, fault and recorder field of the scenario language's page
# (docs/scenario-language.md) in deckcue-scenario(5). Each must stand in
# bold in its page's source, as a manual page names what can be typed. With
# BUILT_DIR, each built page must also show under man -l, naming its program.
#   check_manpages.sh DOCS_DIR PANELHOST HYPERDECK_EMULATOR [BUILT_DIR]
set -euo pipefail
docs=$1 panelhost=$2 emulator=$3 built=${4:-}
failed=0

# Whether the page's source has WORDS in bold, alone or first in a bold text.
named() {
  local page=$1 words=$2
  grep -qE "\*$(sed 's/[][\.*^$|+?(){}]/\\&/g' <<<"$words")([* ]|$)" "$docs/man/$page.scd"
}
need() {
  local page=$1 what=$2 words=$3
  if ! named "$page" "$words"; then
    echo "$page: no $what $words (docs/man/$page.scd)" >&2
    failed=1
  fi
}
# The options at the head of the lines of a help's "Options:" block.
options_of() {
  awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  -/ { print $1 }' | tr ',' '\n' | grep -E '^-'
}

help=$("$panelhost" --help)
modes=$(awk '/^Modes:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }' <<<"$help")
[ -n "$modes" ] || { echo "panelhost --help lists no modes:"$'\n'"$help" >&2; exit 1; }
grep -q '^--plugin$' <<<"$(options_of <<<"$help")" ||
  { echo "panelhost --help lists no --plugin:"$'\n'"$help" >&2; exit 1; }
while read -r option; do need panelhost.1 option "$option"; done < <(options_of <<<"$help")
for mode in $modes; do
  need panelhost.1 mode "$mode"
  [ "$mode" = help ] && continue
  while read -r option; do need panelhost.1 "option of $mode" "$option"; done < <("$panelhost" "$mode" --help | options_of)
done

emulator_help=$("$emulator" --help)
emulator_options=$(options_of <<<"$emulator_help")
grep -q '^--port$' <<<"$emulator_options" ||
  { echo "hyperdeck-emulator --help lists no --port:"$'\n'"$emulator_help" >&2; exit 1; }
while read -r option; do need hyperdeck-emulator.1 option "$option"; done <<<"$emulator_options"
# The console's commands, listed after the options: "fault NAME ..." and
# "set NAME ..." by two words, the others ("status", "help | quit") by each.
commands=$(awk '/^[A-Z]/ && !/^(Usage|Options)/ && seen { on = 1 } /^Options:/ { seen = 1 }
  on && /^  [a-z]/ {
    command = substr($0, 3); gap = index(command, "  ")
    if (gap) command = substr(command, 1, gap - 1)
    n = split(command, word, " ")
    if (word[1] == "fault" || word[1] == "set") print word[1] " " word[2]
    else for (i = 1; i <= n; i++) if (word[i] != "|") print word[i]
  }' <<<"$emulator_help")
grep -q '^fault ' <<<"$commands" ||
  { echo "hyperdeck-emulator --help lists no console faults:"$'\n'"$emulator_help" >&2; exit 1; }
while read -r command; do need hyperdeck-emulator.1 "console command" "$command"; done <<<"$commands"

# The scenario language: the first word of every table row's statement (two
# for a fault), outside the list of shipped scenarios.
statements=$(awk '
  /^## / { skip = ($0 ~ /shipped scenarios/) }
  !skip && /^\| `[a-z]/ {
    cell = $0; sub(/^\| `/, "", cell); sub(/`.*/, "", cell)
    split(cell, word, " ")
    print (word[1] == "fault" && word[2] ~ /^[a-z]/ ? word[1] " " word[2] : word[1])
  }' "$docs/scenario-language.md" | sort -u)
[ "$(grep -c '^fault ' <<<"$statements")" -gt 0 ] ||
  { echo "docs/scenario-language.md: no faults found in its tables" >&2; exit 1; }
while read -r statement; do need deckcue-scenario.5 statement "$statement"; done <<<"$statements"

if [ -n "$built" ]; then
  command -v man >/dev/null || { echo "man not found (Debian's man-db; scripts/install-deps.sh installs it)" >&2; exit 1; }
  for page in panelhost.1 hyperdeck-emulator.1 deckcue-scenario.5; do
    name=${page%.*}
    shown=$(MANPAGER=cat MANWIDTH=80 man -l "$built/$page.gz" 2>&1) || true
    if ! head -1 <<<"$shown" | grep -q "^$name(${page##*.})"; then
      echo "man -l $built/$page.gz does not show $name:"$'\n'"$(head -5 <<<"$shown")" >&2
      failed=1
    fi
  done
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "the manual pages name every mode, option, console command and statement"
