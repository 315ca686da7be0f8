#!/usr/bin/env bash
# check-install.sh BUILD_DIR SOURCE_DIR BUILT_CLI
# Installs BUILD_DIR into a temporary prefix, validates the desktop entry, the metainfo, the icons,
# the man pages and the type of a .bod file as the desktop finds it, and runs the installed
# programs away from the source and build trees: the
# bundled sample must come out exactly as the built vexolan-cli makes it, and a measurement of the
# installed simulator must succeed.
set -euo pipefail
build=$1
source=$2
built_cli=$3
work=$(mktemp -d -t vx-install.XXXXXX)
ampsim_pid=
# The simulator runs in the temporary tree: it is ended and reaped before the tree goes.
stop_ampsim() {
  [ -n "$ampsim_pid" ] || return 0
  if kill "$ampsim_pid" 2>/dev/null; then
    for _ in $(seq 100); do
      kill -0 "$ampsim_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$ampsim_pid" 2>/dev/null || true
  fi
  wait "$ampsim_pid" 2>/dev/null || true
  ampsim_pid=
}
cleanup() {
  stop_ampsim
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 || {
  cat "$work/install.out"
  exit 1
}
id=org.vexolan.vexolan

for f in bin/vexolan bin/vexolan-cli bin/vexolan-ampsim \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml \
  share/icons/hicolor/scalable/apps/$id.svg \
  share/man/man1/vexolan.1 share/man/man1/vexolan-cli.1 share/man/man1/vexolan-ampsim.1 \
  share/vexolan/manual/index.html share/vexolan/translations/vexolan_en.qm; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for p in vexolan vexolan-cli vexolan-ampsim; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done

# The validators a distribution and a software centre run.
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
grep -qx "Exec=vexolan %f" "$prefix/share/applications/$id.desktop" || fail "desktop entry does not start vexolan with a file"
grep -qx "MimeType=application/x-vexolan-bod;" "$prefix/share/applications/$id.desktop" ||
  fail "desktop entry does not open .bod files"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "desktop entry names another icon"
appstream=$(appstreamcli validate --no-net --pedantic --no-color "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) ||
  fail "metainfo: $appstream"
if grep -qE '^[EWIP]:' <<<"$appstream"; then fail "metainfo has remarks: $appstream"; fi
grep -q '<screenshot type="default">' "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo without a screenshot"

# Each PNG size is the size of its folder (width and height from the PNG header).
for size in 16 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
  w=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))
  h=$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "icon ${size}x${size} is ${w}x${h}"
done

# Installed man pages render without a warning.
for page in vexolan vexolan-cli vexolan-ampsim; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null) ||
    fail "man $page failed"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The installed programs, from a folder of their own, with a home of their own and no display.
run=$work/run
mkdir -p "$run/home"

# A .bod file's type and the entry that opens it, as xdg-mime finds them with no desktop running
# and only the installed tree to look in. The install made the caches; update-mime-database on
# the prefix, as a package's trigger runs it, leaves the same answers.
mime_env=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
  HOME="$run/home" XDG_DATA_HOME="$run/home/.local/share" XDG_DATA_DIRS="$prefix/share"
  XDG_CONFIG_HOME="$run/home/.config" XDG_CONFIG_DIRS="$run/home/none")
check_mime() {
  for name in result.bod RESULT.BOD; do
    printf 'not a Bode diagram' >"$run/$name"
    type=$("${mime_env[@]}" xdg-mime query filetype "$run/$name") || fail "xdg-mime query filetype $name ($1)"
    [ "$type" = application/x-vexolan-bod ] || fail "$name ($1) is of type '$type'"
    rm -f "$run/$name"
  done
  opener=$("${mime_env[@]}" xdg-mime query default application/x-vexolan-bod) || fail "xdg-mime query default ($1)"
  [ "$opener" = "$id.desktop" ] || fail "a .bod file ($1) opens with '$opener'"
}
check_mime "as installed"
# Its note that the prefix is not where the desktop looks is no failure.
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database on the prefix"
check_mime "after update-mime-database"
cp "$source/samples/example-samples.csv" "$run/"
own_env=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" QT_QPA_PLATFORM=)
installed() { (cd "$run" && exec "${own_env[@]}" "$@"); }
for p in vexolan vexolan-cli vexolan-ampsim; do
  version=$(installed "$prefix/bin/$p" --version) || fail "$p --version failed"
  [[ "$version" =~ ^$p\ [0-9]+\.[0-9]+ ]] || fail "$p --version printed '$version'"
done

# The bundled sample: computed, rendered and exported as the build does it, byte for byte.
mkdir -p "$run/installed" "$run/built"
for side in installed built; do
  if [ $side = installed ]; then cli=$prefix/bin/vexolan-cli; else cli=$built_cli; fi
  installed "$cli" compute example-samples.csv -o $side/example.bod --ampid 0x1234 || fail "$side compute"
  installed "$cli" render $side/example.bod -o $side/example.png || fail "$side render"
  installed "$cli" export $side/example.bod -o $side/example.csv || fail "$side export"
  installed "$cli" info $side/example.bod >"$run/$side/info.txt" || fail "$side info"
done
for f in example.bod example.png example.csv info.txt; do
  cmp -s "$run/installed/$f" "$run/built/$f" || fail "installed vexolan-cli makes another $f"
done

# One analysis of the installed simulated amplifier by the installed command-line tool.
# The end of its control input does not stop the simulator; the clean-up does. Started without
# the function, whose call in the background would be one more shell between $! and the simulator.
(cd "$run" && exec "${own_env[@]}" "$prefix/bin/vexolan-ampsim" --link "$run/amp") \
  </dev/null >"$run/ampsim.out" 2>"$run/ampsim.err" &
ampsim_pid=$!
for _ in $(seq 600); do
  [ -e "$run/amp" ] && break
  kill -0 "$ampsim_pid" 2>/dev/null || break
  sleep 0.1
done
if installed "$prefix/bin/vexolan-cli" measure --port "$run/amp" --baud 38400 --timeout-ms 5000 \
  -o measured.bod --png measured.png >"$run/measure.out" 2>"$run/measure.err"; then
  [ "$(stat -c %s "$run/measured.bod")" = 4628 ] || fail "measured.bod is not a Bode diagram file"
  grep -q "分析动作结束" "$run/measure.out" || fail "measure did not report the end of the analysis"
else
  fail "measure against the installed simulator: $(cat "$run/measure.err")"
fi
# In English, from the installed translation: the same file.
if installed env VEXOLAN_LANG=en "$prefix/bin/vexolan-cli" measure --port "$run/amp" --baud 38400 --timeout-ms 5000 \
  -o measured-en.bod >"$run/measure-en.out" 2>"$run/measure-en.err"; then
  grep -qx "Analysis finished" "$run/measure-en.out" || fail "measure in English did not say 'Analysis finished'"
  cmp -s "$run/measured.bod" "$run/measured-en.bod" || fail "measure in English wrote another .bod"
else
  fail "measure in English against the installed simulator: $(cat "$run/measure-en.err")"
fi

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed tree checked"
