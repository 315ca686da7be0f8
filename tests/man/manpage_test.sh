#!/usr/bin/env bash
# One program and its man page: the page renders without a warning, the page and --help name
# the same long options and commands, and --version and --help answer without a display.
# Usage: manpage_test.sh PROGRAM PAGE VERSION
set -uo pipefail
program=$1 page=$2 version=$3
name=$(basename "$program")
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$name: $*" >&2
  status=1
}
# The window answers these before Qt starts, so no display may be offered.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }

MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$work/man.err" || fail "man failed on $page"
[ -s "$work/man.err" ] && fail "man complains about $page: $(cat "$work/man.err")"

# A plain hyphen is typeset as a hyphen, and an option copied from the page would not work.
if grep -nE '(^|[[:space:]["(|]|\\f[BIRP]|\\%)-[-[:alpha:]]' "$page" >"$work/hyphens"; then
  fail "options in $page need \\- for their hyphens: $(cat "$work/hyphens")"
fi

run --version >"$work/version" 2>"$work/version.err"
rc=$?
[ $rc -eq 0 ] || fail "--version exits with $rc"
printf '%s %s\n' "$name" "$version" | cmp -s - "$work/version" ||
  fail "--version prints '$(cat "$work/version")', not '$name $version'"
[ -s "$work/version.err" ] && fail "--version writes to standard error: $(cat "$work/version.err")"

run --help >"$work/help" 2>"$work/help.err"
rc=$?
[ $rc -eq 0 ] || fail "--help exits with $rc"
[ -s "$work/help" ] || fail "--help prints nothing on standard output"
[ -s "$work/help.err" ] && fail "--help writes to standard error: $(cat "$work/help.err")"

# The page as text with its escapes undone. A line that runs one of the other programs carries
# that program's options, not ours.
others=$(printf '%s\n' vexolan vexolan-cli vexolan-ampsim | grep -vx "$name" | grep -- - | paste -sd'|')
sed -e 's/\\-/-/g' -e 's/\\%//g' -e 's/\\~/ /g' -e 's/\\f[BIRP]//g' "$page" | grep -vE "$others" >"$work/page"

long_options() { grep -oE -- '--[a-z][a-z0-9-]*' "$1" | sort -u; }
long_options "$work/help" >"$work/help.options"
long_options "$work/page" >"$work/page.options"
[ -s "$work/help.options" ] || fail "--help names no long option"
comm -23 "$work/help.options" "$work/page.options" | sed 's/^/in --help, not in the page: /' >"$work/diff"
comm -13 "$work/help.options" "$work/page.options" | sed 's/^/in the page, not in --help: /' >>"$work/diff"

# Commands: the usage lines "  NAME COMMAND ...", and the tags of the page's COMMANDS section.
sed -nE "s/^[[:space:]]+$name ([a-z]+).*/\\1/p" "$work/help" | sort -u >"$work/help.commands"
awk '/^\.SH/ { commands = ($2 == "COMMANDS") } commands && previous == ".TP" { print $2 } { previous = $1 }' \
  "$page" | sort -u >"$work/page.commands"
comm -23 "$work/help.commands" "$work/page.commands" | sed 's/^/command in --help, not in the page: /' >>"$work/diff"
comm -13 "$work/help.commands" "$work/page.commands" | sed 's/^/command in the page, not in --help: /' >>"$work/diff"
[ -s "$work/diff" ] && fail "$(cat "$work/diff")"

# Each command's own help, as "help COMMAND" and "COMMAND --help": on standard output, naming
# only options the page has.
while read -r command; do
  [ "$command" = help ] && continue
  run help "$command" >"$work/help.$command" 2>"$work/help.$command.err"
  rc=$?
  [ $rc -eq 0 ] || fail "help $command exits with $rc"
  [ -s "$work/help.$command" ] || fail "help $command prints nothing on standard output"
  [ -s "$work/help.$command.err" ] && fail "help $command writes to standard error: $(cat "$work/help.$command.err")"
  run "$command" --help 2>&1 | cmp -s - "$work/help.$command" || fail "$command --help is not help $command"
  long_options "$work/help.$command" | comm -23 - "$work/page.options" |
    sed "s/^/in $command --help, not in the page: /" >"$work/diff.$command"
  [ -s "$work/diff.$command" ] && fail "$(cat "$work/diff.$command")"
done <"$work/help.commands"

# Each page points to the other two and to the installed manual.
awk '/^\.SH/ { seeAlso = ($0 ~ /SEE ALSO/) } seeAlso' "$page" | sed 's/\\-/-/g' >"$work/see-also"
for reference in $(printf '%s\n' vexolan vexolan-cli vexolan-ampsim | grep -vx "$name") \
  /usr/share/vexolan/manual/index.html; do
  grep -qE "(^|[ .])${reference}( |\$|\()" "$work/see-also" || fail "SEE ALSO does not name $reference"
done

exit $status
