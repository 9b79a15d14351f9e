#!/usr/bin/env bash
# Runs atspi-test.py against the program in a network namespace of its own (the terminal's port
# is the test's alone), on a virtual display, with a private D-Bus session and its accessibility
# bus. Exit 77 (skipped) where namespaces cannot be made.
# Debian's own Python, which has pyatspi (python3-pyatspi).
# Usage: run-atspi-test.sh PELKO
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "the accessibility test runs in a network namespace, which needs root"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
exec unshare -n bash -c '
  ip link set lo up
  # The server takes a free display itself (-displayfd): tests that start displays at the same
  # time never race for one number.
  number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$number")"
  rm -f "$number"
  dbus-run-session -- /usr/bin/python3 "$0" "$1"
  status=$?
  kill "$server"
  exit $status
' "$here/atspi-test.py" "$1"
