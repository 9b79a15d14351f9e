#!/usr/bin/env bash
# Try Pelko without hardware: builds it, makes a small network of namespaces on this machine
# with three simulated Zarvo devices, and starts Pelko as the network's terminal host. Press
# Zarvo Discover, choose a device, type a line and press Send. Everything is removed when Pelko
# closes or the demo is interrupted. Needs root (namespaces) and a desktop session.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "The demo makes network namespaces, and that needs root. Run it as:"
  echo "  sudo --preserve-env=DISPLAY,XAUTHORITY,WAYLAND_DISPLAY,XDG_RUNTIME_DIR $0"
  exit 1
fi
netns_unavailable() {
  echo "The demo cannot make its network here: $*" >&2
  exit 1
}
command -v ip >/dev/null || netns_unavailable "no ip command (Debian package iproute2)"

"$root/scripts/deps.sh" run || exit 1
"$root/scripts/build.sh" Pelko zarvo-sim || exit 1
pelko="$root/build/release/app/pelko"
sim="$root/build/release/tools/zarvo-sim"

NETNS_SUBNET=10.78.0
source "$root/scripts/lib/netns.sh"
pids=()
cleanup() {
  echo "Removing the demo network..."
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  netns_remove
}
trap cleanup EXIT
trap 'exit 130' INT TERM
netns_make "pkdemo$$" 3

echo "The terminal host is $NETNS_SUBNET.1; the devices:"
IFS=, read -r -a devices <<<"$NETNS_DEVICES"
specs=("--device unit7:1060:1:1280" "--device spare:2400:2:2400"
       "--device lab-3:5:7:99 --answer OK\\r\\n")
words=("unit7, model 1280, Master, version 1.060, echoes what it gets"
       "spare, model 2400, Slave, version 2.400, echoes what it gets"
       "lab-3, an unknown model and role, version 0.005, answers OK and CR LF")
for i in "${!devices[@]}"; do
  echo "  ${devices[$i]#*=}: ${words[$i]}"
  ip netns exec "${devices[$i]%%=*}" "$sim" --quiet --bind 0.0.0.0 ${specs[$i]} &
  pids+=($!)
done
sleep 0.3

# Pelko runs as the user who asked for the demo, on that user's display.
user=${SUDO_USER:-root}
echo "Starting Pelko as $user. Press Zarvo Discover; close the window to end the demo."
session=()
for variable in DISPLAY XAUTHORITY WAYLAND_DISPLAY XDG_RUNTIME_DIR QT_SCALE_FACTOR; do
  [ -n "${!variable:-}" ] && session+=("$variable=${!variable}")
done
ip netns exec "$NETNS_TERMINAL" runuser -u "$user" -- env "${session[@]}" "$pelko"
