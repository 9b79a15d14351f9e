# The keys the screenshot scripts press in the demo's window (sourced, not run): Exit has the
# focus; eight tabs reach Zarvo Discover; then lab-3 (which answers OK) gets a line, and unit7
# (which echoes) another.
#   demo_keys_exchange KEY_DELAY_MS SETTLE_SECONDS
demo_keys_exchange() {
  local delay=$1 settle=$2
  xdotool key --delay "$delay" Tab Tab Tab Tab Tab Tab Tab Tab space
  sleep "$settle"
  # Back to the device list: lab-3 is the third line from the end.
  xdotool key --delay "$delay" shift+Tab shift+Tab shift+Tab shift+Tab End Up Up Tab
  xdotool type --delay $((delay / 2)) 'STATUS\r\n'
  xdotool key Return
  sleep "$(awk "BEGIN { print $settle / 2 }")"
  xdotool key --delay "$delay" shift+Tab End Tab ctrl+a
  xdotool type --delay $((delay / 2)) 'ping \\ 42\r\n'
  xdotool key Return
  sleep "$settle"
}
