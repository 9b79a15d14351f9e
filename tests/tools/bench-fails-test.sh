#!/bin/sh
# The benchmarks that run pelko-cli, given one that cannot run: each says so and exits non-zero,
# without figures.
# Usage: bench-fails-test.sh CAPTURE_BENCH LISTEN_BENCH
set -u
missing=/nonexistent/pelko-cli
failed=0
for bench in "$@"; do
  name=$(basename "$bench")
  output=$(PELKO_BENCH_MESSAGES=1000 PELKO_BENCH_SECONDS=2 "$bench" "$missing" 2>&1)
  status=$?
  if [ "$status" -eq 0 ] || ! printf '%s\n' "$output" | grep -q "^$name: " ||
     ! printf '%s\n' "$output" | grep -q "cannot run $missing" ||
     printf '%s\n' "$output" | grep -q '/s'; then
    echo "FAILED: $name with a pelko-cli that cannot run ended with status $status, printing:"
    printf '%s\n' "$output"
    failed=1
  else
    echo "$name says: $(printf '%s\n' "$output" | grep "^$name: ")"
  fi
done
exit "$failed"
