#!/usr/bin/env bash
# Makes the README's picture of the Windows window (docs/windows-window.png) from the real
# Windows build: cross-builds Pelko.exe, makes the demo's network of namespaces with three
# simulated devices, runs Pelko.exe under Wine as the network's terminal host on a virtual
# display, discovers, sends two lines, and photographs the window. Needs root (namespaces).
# With --dpi 192, the display's density is set to that (Wine's LogPixels) for the picture, which
# goes to docs/windows-window-2x.png; with --high-contrast, a high-contrast black colour scheme
# (docs/windows-window-high-contrast.png). The prefix's own settings come back afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dpi=${PELKO_SCREENSHOT_DPI:-96}
contrast=${PELKO_SCREENSHOT_CONTRAST:-0}
[ "${1:-}" = --dpi ] && dpi=$2
[ "${1:-}" = --high-contrast ] && contrast=1
[ "$(id -u)" -eq 0 ] || { echo "Needs root (it makes network namespaces): sudo $0"; exit 1; }
width=$((1024 * dpi / 96))
height=$((768 * dpi / 96))
if [ -z "${PELKO_SCREENSHOT_DISPLAY:-}" ]; then
  "$root/scripts/deps.sh" test
  exec env PELKO_SCREENSHOT_DISPLAY=1 PELKO_SCREENSHOT_DPI="$dpi" PELKO_SCREENSHOT_CONTRAST="$contrast" \
    xvfb-run -a -s "-screen 0 ${width}x${height}x24" "$0"
fi
picture="$root/docs/windows-window.png"
[ "$dpi" = 96 ] || picture="$root/docs/windows-window-$(awk "BEGIN { print $dpi / 96 }")x.png"
[ "$contrast" = 1 ] && picture="$root/docs/windows-window-high-contrast.png"

windows="$root/build/windows"
cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
ninja -C "$windows" Pelko >/dev/null
"$root/scripts/build.sh" zarvo-sim >/dev/null
sim="$root/build/release/tools/zarvo-sim"

# Wine with a desktop of its own, so that its windows have their frames.
export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "${width}x$height" /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
colours=$(mktemp --suffix=.reg)
wine reg export 'HKCU\Control Panel\Colors' "$(winepath -w "$colours")" /y >/dev/null 2>&1 || true
if [ "$contrast" = 1 ]; then
  # The system's high-contrast black scheme, near enough.
  for pair in "ButtonFace=0 0 0" "ButtonText=255 255 255" "Window=0 0 0" "WindowText=255 255 255" \
              "Highlight=26 235 255" "HighlightText=0 0 0" "GrayText=63 242 63" \
              "ButtonShadow=128 128 128" "ButtonHilight=255 255 255" "ButtonLight=255 255 255" \
              "ButtonDkShadow=255 255 255" "Background=0 0 0" "ActiveTitle=0 0 0" \
              "GradientActiveTitle=0 0 0" "TitleText=255 255 0" "Menu=0 0 0" "MenuText=255 255 255" \
              "WindowFrame=255 255 255" "ActiveBorder=255 255 255"; do
    wine reg add 'HKCU\Control Panel\Colors' /v "${pair%%=*}" /d "${pair#*=}" /f >/dev/null 2>&1
  done
fi
wineserver -k >/dev/null 2>&1 || true
wineserver -w

NETNS_SUBNET=10.79.0
netns_unavailable() { echo "cannot make the network: $*" >&2; exit 1; }
source "$root/scripts/lib/netns.sh"
pids=()
cleanup() {
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  # The prefix is the tests' too: back to the usual density, colours and desktop.
  [ -s "$colours" ] && wine reg import "$(winepath -w "$colours")" >/dev/null 2>&1
  rm -f "$colours"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true
  netns_remove
}
trap cleanup EXIT
netns_make "pkwin$$" 3
IFS=, read -r -a devices <<<"$NETNS_DEVICES"
specs=("--device unit7:1060:1:1280" "--device spare:2400:2:2400"
       "--device lab-3:5:7:99 --answer OK\\r\\n")
for i in "${!devices[@]}"; do
  ip netns exec "${devices[$i]%%=*}" "$sim" --quiet --bind 0.0.0.0 ${specs[$i]} &
  pids+=($!)
done

ip netns exec "$NETNS_TERMINAL" env DISPLAY="$DISPLAY" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
  wine "$windows/app/Pelko.exe" >/dev/null 2>&1 &
pids+=($!)
desktop=""
for _ in $(seq 150); do
  desktop=$(xdotool search --onlyvisible --name 'Wine desktop' 2>/dev/null | head -n 1) && [ -n "$desktop" ] && break
  sleep 0.2
done
[ -n "$desktop" ] || { echo "Pelko.exe did not start" >&2; exit 1; }
sleep 3
xdotool windowfocus --sync "$desktop" || true
# The same keys as the Linux pictures, a little slower for Wine.
source "$root/scripts/lib/demo-keys.sh"
demo_keys_exchange 80 2
shot=$(mktemp --suffix=.png)
import -window root "$shot"
# The window alone: the desktop's plain background trimmed away.
convert "$shot" -trim +repage "$picture"
rm -f "$shot"
xdotool key Escape
sleep 1
echo "$picture made again"
