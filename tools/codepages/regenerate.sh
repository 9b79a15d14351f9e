#!/usr/bin/env bash
# Remakes platform/posix/nls/ and platform/posix/LocaleCodePages.inc from what the system answers: builds the Windows code-page dump, runs it
# under Wine for every code page the locale table can yield and for glibc's locales, and turns
# the answers into tables. Needs the test command's packages (mingw-w64, Wine, locales).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/windows"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
ninja -C "$build" codepage-dump >/dev/null
export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
dump() { wine "$build/tests/codepage-dump.exe" "$@" </dev/null | tr -d '\r'; }

# glibc's locales, and each of their languages alone for the names glibc does not list.
{ cat /usr/share/i18n/SUPPORTED; cut -d' ' -f1 /usr/share/i18n/SUPPORTED | sed 's/[_.@].*//' |
  grep -vx -e C -e POSIX | sort -u; } >"$work/names.txt"
dump locales "Z:$work/names.txt" >"$work/locales.txt"
pages=$(awk '$2 != 0 {print $2}' "$work/locales.txt" | sort -un)
dump pages $pages >"$work/pages.txt"
rm -f "$root"/platform/posix/nls/cp*.bin
python3 "$root/tools/codepages/make-tables.py" "$work" "$root/platform/posix/nls" \
  "$root/platform/posix/LocaleCodePages.inc"
echo "tables for code pages:" $pages
