#!/usr/bin/env bash
# Makes the README's screenshots (docs/*.png) again from the real program: runs the demo
# (scripts/demo.sh: Pelko with three simulated devices in a network of namespaces) on a virtual
# display, discovers, chooses a device, sends a line, and photographs the window, the log with
# its time and sender views, the log filtered, a capture's viewer, a graph, and the About box. Needs root, as the demo does; installs Xvfb,
# xdotool and ImageMagick if they are missing.
# With --scale 2, the window at twice its size (QT_SCALE_FACTOR) into docs/terminal-window-2x.png.
set -euo pipefail
scale=${PELKO_SCREENSHOT_SCALE:-1}
[ "${1:-}" = --scale ] && scale=$2
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "Needs root (it runs the demo): sudo $0"; exit 1; }
if [ -z "${PELKO_SCREENSHOT_DISPLAY:-}" ]; then
  missing=()
  for p in xvfb xauth xdotool imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  # Again, on a display of its own.
  width=$(awk "BEGIN { print int(1280 * $scale) }")
  height=$(awk "BEGIN { print int(800 * $scale) }")
  exec env PELKO_SCREENSHOT_DISPLAY=1 PELKO_SCREENSHOT_SCALE="$scale" \
    xvfb-run -a -s "-screen 0 ${width}x${height}x24" "$0"
fi
suffix=""
if [ "$scale" != 1 ]; then
  export QT_SCALE_FACTOR=$scale
  suffix="-${scale}x"
fi

"$root/scripts/demo.sh" >"$root/build/screenshots.log" 2>&1 &
demo=$!
window=""
for _ in $(seq 3000); do
  window=$(xdotool search --onlyvisible --name '^Pelko$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  kill -0 $demo 2>/dev/null || { cat "$root/build/screenshots.log"; exit 1; }
  sleep 0.2
done
sleep 1
xdotool windowfocus --sync "$window"
source "$root/scripts/lib/demo-keys.sh"
# The visible window of that title (a pattern), once it shows; empty after 5 s without it.
window_named() {
  local found=""
  for _ in $(seq 50); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}
demo_keys_exchange 50 1.5
import -window "$window" "$root/docs/terminal-window$suffix.png"
if [ -n "$suffix" ]; then
  xdotool key Escape
  wait $demo || true
  echo "docs/terminal-window$suffix.png made again"
  exit 0
fi
# The log with the time and sender views and the lines sent, then as it was.
xdotool key --delay 150 ctrl+shift+t ctrl+shift+s ctrl+shift+m
sleep 0.5
import -window "$window" "$root/docs/log-views.png"
# The same log filtered by a text; then the filter emptied (which ends it) and the views off.
xdotool key ctrl+shift+l
sleep 0.8
xdotool type --delay 60 ping
xdotool key Return
sleep 0.8
import -window "$window" "$root/docs/log-filtered.png"
xdotool key ctrl+shift+l
sleep 0.8
xdotool key BackSpace Return
sleep 0.5
xdotool key --delay 150 ctrl+shift+t ctrl+shift+s ctrl+shift+m
sleep 0.3
# A capture opened beside the terminal (Open Log), with the time and sender views.
sample=$(mktemp -d)/devices.pcapng
python3 "$root/scripts/lib/sample-capture.py" "$sample"
xdotool key ctrl+o
sleep 1
xdotool type --delay 20 "$sample"
xdotool key Return
viewer=$(window_named '^devices.pcapng - Pelko$')
xdotool windowfocus --sync "$viewer"
xdotool key --delay 150 ctrl+shift+t ctrl+shift+s ctrl+shift+m
sleep 0.5
import -window "$viewer" "$root/docs/capture-viewer.png"
xdotool key --delay 150 ctrl+shift+t ctrl+shift+s ctrl+shift+m Escape
rm -rf "$(dirname "$sample")"
# The graph of ten minutes of two devices' reports, opened from a capture's viewer (Ctrl+G), the
# whole file in view (Home).
xdotool windowfocus --sync "$window"
stream=$(mktemp -d)/engine.pcapng
python3 "$root/scripts/lib/sample-capture.py" --stream "$stream"
xdotool key ctrl+o
sleep 1
xdotool type --delay 20 "$stream"
xdotool key Return
engine=$(window_named '^engine.pcapng - Pelko$')
xdotool windowfocus --sync "$engine"
sleep 0.5
xdotool key ctrl+g
graph=$(window_named '^Graph of engine.pcapng - Pelko$')
xdotool windowfocus --sync "$graph"
sleep 0.5
xdotool key Home
sleep 0.5
import -window "$graph" "$root/docs/graph.png"
xdotool key Escape
xdotool windowfocus --sync "$engine"
xdotool key Escape
rm -rf "$(dirname "$stream")"
xdotool windowfocus --sync "$window"
# The window menu's last entry is the About box.
xdotool key --delay 100 alt+space Up Return
about=$(window_named '^About Pelko$')
sleep 0.5
import -window "$about" "$root/docs/about-box.png"
# To the focused window, the box: xdotool cannot send keys to it by its id (BadWindow).
xdotool key Return
sleep 0.3
xdotool windowfocus --sync "$window"
xdotool key Escape
wait $demo || true
echo "docs/terminal-window.png, docs/log-views.png, docs/log-filtered.png, docs/capture-viewer.png, docs/graph.png and docs/about-box.png made again"
