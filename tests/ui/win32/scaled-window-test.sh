#!/usr/bin/env bash
# The Windows window tests at a display's scale, under Wine: the system's dots per inch
# (LogPixels) set to DPI for the run, in a virtual desktop as much larger as a display of that
# density is, then set back.
# Usage: scaled-window-test.sh DPI WINDOW-TESTS.exe GTEST-FILTER (WINEPREFIX and DISPLAY set)
set -uo pipefail
dpi=$1
tests=$2
filter=$3
: "${WINEPREFIX:?}" "${DISPLAY:?}"
key='HKCU\Control Panel\Desktop'
restore() { wine reg add "$key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1; }
trap restore EXIT
wine reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1
width=$((1024 * dpi / 96))
height=$((768 * dpi / 96))
log=$(mktemp)
# explorer /desktop runs the program in a desktop of that size; its own exit status says
# nothing of the program's, whose verdict is read from what it prints.
wine explorer "/desktop=PelkoAt$dpi,${width}x$height" "$(winepath -w "$tests")" \
  "--gtest_filter=$filter" >"$log" 2>&1
cat "$log"
grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"
status=$?
rm -f "$log"
exit $status
