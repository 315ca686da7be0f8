#!/usr/bin/env bash
# From one analysis to a written notch and the before/after comparison, unattended:
# measure, take the suggested notch 1, preview it, write it, measure again with the notch
# filter on, compare, and check that the notch shows.
#
#   samples/tune-notch.sh PORT [DIR] [--baud B] [--station S] [--timeout-ms MS]
#
# PORT and the link options as vexolan-cli takes them; the files go to DIR (default .):
# before.bod, preview.bod, after.bod, the samples beside them, before-after.png, and the
# accurate responses before.json and after.json. Uses vexolan-cli from PATH, or the one
# VEXOLAN_CLI names, and jq. Exit status: vexolan-cli's; 4 when no resonance was found; 5 when
# the second analysis is not lower at the notch frequency by half the notch's depth.
set -euo pipefail
if [ $# -lt 1 ] || [[ $1 == -* ]]; then
  echo "usage: $0 PORT [DIR] [--baud B] [--station S] [--timeout-ms MS]" >&2
  exit 1
fi
port=$1
shift
dir=.
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
  dir=$1
  shift
fi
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
# An amplifier may apply its notch filters only when the excitation asks for them.
"$cli" measure --port "$port" "$@" --notch 1 -o "$dir/after.bod"
"$cli" compare "$dir/before.bod" "$dir/after.bod" --notch-preview "$hz:$db" --diff -o "$dir/before-after.png"

# The gain of an accurate response at its bin nearest the notch frequency.
gain_at_notch() {
  "$cli" response "$1" -o "$2"
  jq --argjson hz "$hz" \
    '[.points[] | [(.frequency_hz - $hz | if . < 0 then -. else . end), .gain_db]] | min | .[1]' "$2"
}
before=$(gain_at_notch "$dir/before.samples.csv" "$dir/before.json")
after=$(gain_at_notch "$dir/after.samples.csv" "$dir/after.json")
change=$(jq -n --argjson b "$before" --argjson a "$after" '$a - $b')
echo "at $hz Hz the accurate response changed by $(jq -n --argjson c "$change" '$c * 100 | round / 100') dB"
if ! jq -en --argjson c "$change" --argjson db "$db" '$c <= -$db / 2' >/dev/null; then
  echo "$0: the notch shows too little: at $hz Hz the accurate response fell by less than half of $db dB" >&2
  exit 5
fi
