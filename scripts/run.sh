#!/usr/bin/env bash
# Builds Pelko and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELKO_TESTS=OFF >/dev/null
ninja -C "$root/build/release" >/dev/null
exec "$root/build/release/app/Pelko"
