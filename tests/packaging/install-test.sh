#!/usr/bin/env bash
# What `cmake --install` puts where, validated as a desktop does, and the Debian package made
# from the same build: its contents, its dependencies and lintian's verdict.
# Usage: install-test.sh BUILD-DIR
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
for f in bin/pelko bin/pelko-cli bin/zarvo-sim share/applications/pelko.desktop \
         share/metainfo/pelko.metainfo.xml share/icons/hicolor/16x16/apps/pelko.png \
         share/icons/hicolor/32x32/apps/pelko.png share/icons/hicolor/48x48/apps/pelko.png \
         share/man/man1/pelko.1.gz share/man/man1/pelko-cli.1.gz share/man/man1/zarvo-sim.1.gz \
         share/doc/pelko/copyright "$plugins/zarvo.lua"; do
  check "installed $f" test -s "$work/usr/$f"
done
check "desktop entry is valid" desktop-file-validate "$work/usr/share/applications/pelko.desktop"
# Errors fail; the warning that the id "pelko" is not reverse-DNS is accepted: it is the
# command's name, as the desktop entry's and the Wayland application id are.
appstreamcli validate --no-net "$work/usr/share/metainfo/pelko.metainfo.xml" >"$work/appstream" 2>&1
if grep -q '^E:' "$work/appstream" || ! grep -qE 'Validation was successful|warnings: [0-9]+$' \
  "$work/appstream"; then
  echo "FAILED: AppStream metainfo"; cat "$work/appstream"; failed=1
else
  echo "ok: AppStream metainfo has no errors"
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
class=$(xvfb-run -a bash "$work/wmclass.sh" "$work/usr/bin/pelko" 2>/dev/null |
  sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
check "window class ($class) is the desktop entry's StartupWMClass" grep -qx \
  "StartupWMClass=$class" "$work/usr/share/applications/pelko.desktop"
for program in pelko pelko-cli zarvo-sim; do
  check "$program --version" grep -q "1.0.0.1" <("$work/usr/bin/$program" --version)
  check "$program --help" "$work/usr/bin/$program" --help
  check "man page of $program" man -l --warnings "$work/usr/share/man/man1/$program.1.gz"
done

(cd "$build" && cpack -B "$work/deb") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/deb/pelko_1.0.0.1_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/bin/pelko ./usr/bin/pelko-cli ./usr/bin/zarvo-sim \
         ./usr/share/applications/pelko.desktop ./usr/share/metainfo/pelko.metainfo.xml \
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
if grep -q '^E:' "$work/lintian"; then echo "FAILED: lintian reports errors"; cat "$work/lintian"; failed=1
else echo "ok: lintian reports no errors"; cat "$work/lintian"; fi
exit $failed
