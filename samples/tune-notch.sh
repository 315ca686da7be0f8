#!/usr/bin/env bash
# From one analysis to a written notch and the before/after comparison, unattended:
# measure, take the suggested notch 1, preview it, write it, measure again, compare.
#
#   samples/tune-notch.sh PORT [DIR] [--baud B] [--station S] [--timeout-ms MS]
#
# PORT and the link options as vexolan-cli takes them; the files go to DIR (default .):
# before.bod, preview.bod, after.bod and before-after.png. Uses vexolan-cli from PATH, or the
# one VEXOLAN_CLI names, and jq. Exit status: vexolan-cli's, or 4 when no resonance was found.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 PORT [DIR] [--baud B] [--station S] [--timeout-ms MS]" >&2
  exit 1
fi
port=$1
dir=${2:-.}
shift $(($# < 2 ? $# : 2))
cli=${VEXOLAN_CLI:-vexolan-cli}

"$cli" measure --port "$port" "$@" -o "$dir/before.bod"
notch=$("$cli" peaks "$dir/before.bod" --json | jq -c '.suggested.notch1')
if [ "$notch" = null ]; then
  echo "$0: no resonance in $dir/before.bod" >&2
  exit 4
fi
hz=$(jq '.frequency_hz' <<<"$notch")
db=$(jq '.depth_db' <<<"$notch")
echo "suggested notch 1: $hz Hz, $db dB"

"$cli" preview "$dir/before.bod" --with-notch "$hz:$db" -o "$dir/preview.bod"
"$cli" write --port "$port" "$@" --param notch1-freq --value "$hz"
"$cli" write --port "$port" "$@" --param notch1-depth --value "$db"
"$cli" measure --port "$port" "$@" -o "$dir/after.bod"
"$cli" compare "$dir/before.bod" "$dir/after.bod" --notch-preview "$hz:$db" --diff -o "$dir/before-after.png"
