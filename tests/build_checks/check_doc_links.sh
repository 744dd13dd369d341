#!/bin/bash
# Every relative link and picture of the project's markdown pages (README.md,
# panelhost/README.md, docs/*.md, tests' READMEs...) names a file or folder
# that exists, so that a reader following one never lands on nothing. Links
# to other sites and anchors within a page are not followed.
#   check_doc_links.sh SOURCE_DIR
set -euo pipefail
root=$1
failed=0
checked=0
while IFS= read -r -d '' page; do
  folder=$(dirname "$page")
  # Link targets outside fenced code blocks and inline code spans, one a line
  # as LINE<TAB>TARGET.
  while IFS=$'\t' read -r line target; do
    checked=$((checked + 1))
    case "$target" in
      http://* | https://* | mailto:* | '#'*) continue ;;
    esac
    path=${target%%#*}
    if [ ! -e "$folder/$path" ]; then
      echo "${page#"$root"/}:$line: the link $target leads nowhere" >&2
      failed=1
    fi
  done < <(awk '
    /^[[:space:]]*```/ { fenced = !fenced; next }
    fenced { next }
    {
      text = $0
      gsub(/`[^`]*`/, "", text)
      while (match(text, /\]\([^)[:space:]]+/)) {
        print NR "\t" substr(text, RSTART + 2, RLENGTH - 2)
        text = substr(text, RSTART + RLENGTH)
      }
    }' "$page")
done < <(find "$root" \( -path "$root/build*" -o -name node_modules -o -name .git \) -prune -o -name '*.md' -print0)
if [ "$checked" -eq 0 ]; then
  echo "no links found under $root: the pages were not read" >&2
  exit 1
fi
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every relative link of the markdown pages resolves ($checked links)"
