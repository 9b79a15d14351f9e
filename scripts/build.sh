#!/usr/bin/env bash
# Builds the given targets of the release build (build/release), showing its progress and, when
# it fails, its errors. Usage: build.sh TARGET...
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
mkdir -p "$root/build"
echo "Configuring the release build in build/release..."
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELKO_TESTS=OFF \
  >"$root/build/release.configure.log" 2>&1; then
  cat "$root/build/release.configure.log"
  echo "Configuring failed (the log above is in build/release.configure.log)." >&2
  exit 1
fi
echo "Building $* (a first build takes a few minutes)..."
# Ninja's progress goes to the terminal line by line; on failure its errors follow.
if ! ninja -C "$build" "$@" 2>&1 | tee "$root/build/release.build.log" |
  grep --line-buffered -E '^\[[0-9]+/[0-9]+\]' | sed -u 's/ Building CXX object / /; s/ Linking CXX / linking /'; then
  :
fi
if [ "${PIPESTATUS[0]}" -ne 0 ] || grep -q '^FAILED:' "$root/build/release.build.log"; then
  grep -E -A20 '^FAILED:|error:' "$root/build/release.build.log" | head -n 80
  echo "The build failed (the whole log is in build/release.build.log)." >&2
  exit 1
fi
echo "Built."
