#!/usr/bin/env bash
# The Wireshark dissector on a capture of a real exchange: run as the terminal host of
# run-in-netns.sh's network, it captures eth0 while pelko-cli discovers two simulated devices,
# sends a line and awaits its echo, and a malformed datagram goes out; then tshark reads the
# capture with the dissector and every field is checked.
# Usage: run-in-netns.sh dissector-test.sh PELKO-CLI ZARVO-SIM ZARVO.LUA
set -u
cli=$1 sim=$2 lua=$3
command -v tshark >/dev/null || { echo "tshark is not installed (Debian package tshark)"; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

IFS=, read -r -a devices <<<"$PELKO_NETNS_DEVICES"
ns1=${devices[0]%%=*} address1=${devices[0]#*=}
ns2=${devices[1]%%=*}

tshark -i eth0 -f udp -w "$work/capture.pcapng" 2>"$work/tshark.log" &
pids+=($!)
for _ in $(seq 100); do grep -q "Capturing on" "$work/tshark.log" && break; sleep 0.05; done
ip netns exec "$ns1" "$sim" --quiet --bind 0.0.0.0 --seconds 30 --device 'unit7:1060:1:1280' &
pids+=($!)
ip netns exec "$ns2" "$sim" --quiet --bind 0.0.0.0 --seconds 30 --device 'odd:5:7:99' \
  --reply-size 30 &
pids+=($!)
sleep 0.3
"$cli" discover >/dev/null || { echo "discover found nothing"; exit 1; }
"$cli" send "$address1" 'hi\r\n\\é' --id 77 --local-port 3999 --await 2 --count 1 >/dev/null ||
  { echo "no echo"; exit 1; }
# An answer to Pelko's own default port, which Wireshark would give to ASAP.
"$cli" send "$address1" 'own port' --local-port 3863 --await 2 --count 1 >/dev/null ||
  { echo "no echo to 3863"; exit 1; }
# Magic and three bytes: too short for any message.
printf '\xd0\xca\xad\xab\x01\x02\x03' >"/dev/udp/$address1/3860"
sleep 0.5
kill -INT "${pids[0]}"
wait "${pids[0]}" 2>/dev/null

fields=(-e udp.srcport -e udp.dstport -e zarvo.kind -e zarvo.id -e zarvo.reply_port -e zarvo.text
        -e zarvo.requester -e zarvo.name -e zarvo.version_text -e zarvo.role -e zarvo.role_text
        -e zarvo.model -e zarvo.model_text -e _ws.expert.message)
tshark -X "lua_script:$lua" -r "$work/capture.pcapng" -Y zarvo -T fields -E separator='|' \
  "${fields[@]}" >"$work/fields.txt" 2>"$work/errors.txt"
tshark -X "lua_script:$lua" -r "$work/capture.pcapng" -V >"$work/tree.txt" 2>>"$work/errors.txt"
cat "$work/fields.txt"

failed=0
expect() { # PATTERN WHAT
  if grep -qxF -- "$1" "$work/fields.txt"; then echo "ok: $2"; else echo "MISSING: $2: $1"; failed=1; fi
}
expect_re() { # REGEX WHAT
  if grep -qE -- "$1" "$work/fields.txt"; then echo "ok: $2"; else echo "MISSING: $2: $1"; failed=1; fi
}
# The request leaves from a port the system picks; in the traceroute range Wireshark adds a note.
expect_re '^[0-9]+\|3860\|2\|\|\|\|10\.77\.0\.1\|+(Possible traceroute: [^|]*)?$' \
  "discovery request with its requester"
expect "3860|3861|3|||||unit7|ver: 1.060|1|Master|1280|1280|" "reply of unit7"
expect "3860|3861|3|||||odd|ver: 0.005|7|Unused|99|????|" "reply of a device of other codes"
expect "3999|3860|1|77|3999|hi\\r\\n\\\\é||||||||" "terminal datagram sent"
expect "3860|3999|1|77|3860|hi\\r\\n\\\\é||||||||" "its echo"
expect "3860|3863|1|0|3860|own port||||||||" "its echo to port 3863, as Zarvo"
expect_re '\|3860\|1\|+a terminal header is 12 bytes, this datagram has 7$' "malformed datagram"
if grep -q "zarvo:zarvo" "$work/tree.txt"; then
  echo "the protocol is listed twice:"; grep -m3 "zarvo:zarvo" "$work/tree.txt"; failed=1
fi
if grep -qi "lua error\|dissector bug" "$work/tree.txt" "$work/errors.txt"; then
  echo "the dissector failed:"; grep -i "lua error\|dissector bug" "$work/tree.txt" "$work/errors.txt"
  failed=1
fi
exit $failed
