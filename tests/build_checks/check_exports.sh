#!/bin/sh
# The plug-in must export exactly one symbol of its own: the loader function.
set -eu
plugin=$1
symbols=$(nm -D --defined-only "$plugin" | awk '{print $NF}' | sort)
if [ "$symbols" != "load_velk_client_script" ]; then
  echo "unexpected exported symbols in $plugin:" >&2
  echo "$symbols" >&2
  exit 1
fi
echo "only load_velk_client_script is exported"
