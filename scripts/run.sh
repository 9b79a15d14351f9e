#!/usr/bin/env bash
# Builds Pelko (and nothing it does not need) and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
"$root/scripts/build.sh" Pelko
exec "$root/build/release/app/pelko" "$@"
