#!/usr/bin/env bash
# What `cmake --install` puts where, validated as a desktop does, and the Debian package made
# from the same build: its contents, its dependencies and lintian's verdict.
# Usage: install-test.sh BUILD-DIR APPLICATION-ID
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { # WHAT COMMAND...
  local what=$1; shift
  if "$@" >"$work/out" 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; cat "$work/out"; failed=1; fi
}

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
plugins=$(grep -E '^PELKO_WIRESHARK_PLUGIN_DIR:' "$build/CMakeCache.txt" | cut -d= -f2)
id=$2
desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
icons=(share/icons/hicolor/scalable/apps/$id.svg)
for size in 16 22 24 32 48 64 128 256; do
  icons+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in bin/pelko bin/pelko-cli bin/zarvo-sim "$desktop" "$metainfo" "${icons[@]}" \
         share/man/man1/pelko.1.gz share/man/man1/pelko-cli.1.gz share/man/man1/zarvo-sim.1.gz \
         share/doc/pelko/copyright "$plugins/zarvo.lua"; do
  check "installed $f" test -s "$work/usr/$f"
done
# Each PNG is the size its folder says, with an alpha channel.
for f in "${icons[@]:1}"; do
  size=$(basename "$(dirname "$(dirname "$f")")")
  check "$f is ${size/x/ by } with alpha" bash -c \
    'file "$1" | grep -q "PNG image data, ${2/x/ x }, 8-bit/color RGBA"' _ "$work/usr/$f" "$size"
done
check "desktop entry is valid" desktop-file-validate "$work/usr/$desktop"
check "desktop entry names the icon and window class after the id" \
  grep -qxF -e "Icon=$id" "$work/usr/$desktop"
# Clean: no error and no warning (notes and pedantic remarks aside).
appstreamcli validate --no-net "$work/usr/$metainfo" >"$work/appstream" 2>&1
status=$?
if [ $status -ne 0 ] || grep -qE '^(E|W):' "$work/appstream"; then
  echo "FAILED: AppStream metainfo (status $status)"; cat "$work/appstream"; failed=1
else
  echo "ok: AppStream metainfo is valid without warnings"; cat "$work/appstream"
fi
# The desktop matches a window to its entry by the window's class: run the installed program
# on a virtual display and read it.
cat >"$work/wmclass.sh" <<'SCRIPT'
"$1" & pid=$!
for _ in $(seq 100); do
  id=$(xdotool search --onlyvisible --name '^Pelko$' 2>/dev/null | head -n 1) && [ -n "$id" ] && break
  sleep 0.1
done
xprop -id "$id" WM_CLASS
kill $pid
SCRIPT
class=$(XDG_CACHE_HOME="$work/cache" xvfb-run -a bash "$work/wmclass.sh" "$work/usr/bin/pelko" 2>/dev/null |
  sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
check "window class ($class) is the application id and the desktop entry's StartupWMClass" \
  grep -qx "StartupWMClass=$id" <(grep -x "StartupWMClass=$class" "$work/usr/$desktop")
for program in pelko pelko-cli zarvo-sim; do
  check "$program --version" grep -q "1.0.0.1" <("$work/usr/bin/$program" --version)
  check "$program --help" "$work/usr/bin/$program" --help
  check "man page of $program" man -l --warnings "$work/usr/share/man/man1/$program.1.gz"
done

(cd "$build" && cpack -B "$work/deb") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/deb/pelko_1.0.0.1_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/bin/pelko ./usr/bin/pelko-cli ./usr/bin/zarvo-sim \
         "./usr/$desktop" "./usr/$metainfo" "./usr/share/icons/hicolor/256x256/apps/$id.png" \
         ./usr/lib/x86_64-linux-gnu/wireshark/plugins/zarvo.lua \
         ./usr/share/doc/pelko/changelog.gz ./usr/share/man/man1/pelko.1.gz; do
  check "package holds $f" grep -qx -- "$f" "$work/contents"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libicu72 libc6; do
  check "package depends on $library" grep -q "$library" <<<"$depends"
done
check "package version" test "$(dpkg-deb -f "$deb" Version)" = 1.0.0.1
lintian --allow-root "$deb" >"$work/lintian" 2>&1
if grep -qE '^(E|W):' "$work/lintian"; then
  echo "FAILED: lintian reports errors or warnings"; cat "$work/lintian"; failed=1
else echo "ok: lintian reports no errors or warnings"; cat "$work/lintian"; fi
exit $failed
