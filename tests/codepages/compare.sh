#!/usr/bin/env bash
# Compares the code-page dumps of the Linux build (our tables) and of the Windows build under
# Wine (the system's own): the locale table for every glibc locale and language, then every
# conversion of every code page that table can yield. Prints "N passed, N failed".
# Usage: compare.sh LINUX-DUMP WINDOWS-DUMP.exe
set -uo pipefail
linux=$1
windows=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() { # NAME: compares $work/NAME.linux with $work/NAME.windows
  if cmp -s "$work/$1.linux" "$work/$1.windows"; then
    echo "code pages: $1 agree ($(wc -l <"$work/$1.linux") lines)"
    passed=$((passed + 1))
  else
    echo "code pages: $1 DIFFER (< ours, > the system's):"
    diff "$work/$1.linux" "$work/$1.windows" | head -n 40
    failed=$((failed + 1))
  fi
}

{ cat /usr/share/i18n/SUPPORTED; cut -d' ' -f1 /usr/share/i18n/SUPPORTED | sed 's/[_.@].*//' |
  grep -vx -e C -e POSIX | sort -u; } >"$work/names.txt"
"$linux" locales "$work/names.txt" >"$work/locales.linux"
wine "$windows" locales "Z:$work/names.txt" </dev/null | tr -d '\r' >"$work/locales.windows"
check locales

pages=$(awk '$2 != 0 {print $2}' "$work/locales.linux" | sort -un)
"$linux" pages $pages >"$work/conversions.linux"
wine "$windows" pages $pages </dev/null | tr -d '\r' >"$work/conversions.windows"
check conversions

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
