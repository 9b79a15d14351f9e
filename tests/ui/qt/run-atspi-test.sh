#!/usr/bin/env bash
# Runs atspi-test.py (or the test script named) against the program in a network namespace of
# its own (the terminal's port is the test's alone), on a virtual display, with a private D-Bus
# session and its accessibility bus. Exit 77 (skipped) where namespaces cannot be made.
# Debian's own Python, which has pyatspi (python3-pyatspi).
# Usage: run-atspi-test.sh PELKO [SCRIPT]
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "the accessibility test runs in a network namespace, which needs root"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
# A mount namespace too, with a folder of X sockets of its own: an X server that another test
# stops a moment earlier removes its socket file as it goes, and could remove this server's,
# made under the same name, after this server took it (a program then "could not connect to
# display").
mkdir -p /tmp/.X11-unix
exec unshare -n -m bash -c '
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || exit 1
  ip link set lo up
  # The server takes a free display itself (-displayfd): tests that start displays at the same
  # time never race for one number. -noreset: the server does not start over as the readiness
  # probe, its first client, leaves.
  number=$(mktemp)
  serverlog=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$number" >"$serverlog" 2>&1 &
  server=$!
  # The number comes once the server listens; then it must take a client, or nothing will.
  for _ in $(seq 100); do grep -q "^[0-9][0-9]*$" "$number" 2>/dev/null && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$number")"
  rm -f "$number"
  ready=0
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && { ready=1; break; }
    sleep 0.1
  done
  if [ $ready -eq 0 ]; then
    echo "FAILED: the virtual display $DISPLAY takes no client; the server said:"
    cat "$serverlog"
    kill "$server" 2>/dev/null
    rm -f "$serverlog"
    exit 1
  fi
  # A runtime folder of its own: the accessibility bus puts its socket there under the display
  # number, which another session in another mount namespace may have too.
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  dbus-run-session -- /usr/bin/python3 "$0" "$1"
  status=$?
  rm -rf "$XDG_RUNTIME_DIR"
  if [ $status -ne 0 ]; then
    echo "the virtual display $DISPLAY said:"
    cat "$serverlog"
  fi
  kill "$server"
  rm -f "$serverlog"
  exit $status
' "${2:-$here/atspi-test.py}" "$1"
