#!/usr/bin/env bash
# Runs a test program as the terminal host of a small network made of namespaces: a bridge, the
# terminal host at 10.77.0.1 and device hosts at 10.77.0.11 and up, each on a veth pair. A
# broadcast sent there never leaves the namespaces. Everything is removed afterwards, also when
# the test fails or is interrupted. Where namespaces cannot be made this says so loudly, and
# fails (under CI) or reports the test as skipped (exit 77).
# Usage: run-in-netns.sh PROGRAM [ARGS...]
set -u

# Listing the tests needs no network.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

unavailable() {
  echo "NETWORK NAMESPACES UNAVAILABLE: $* -- the discovery tests cannot run here" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || unavailable "they need root"
command -v ip >/dev/null || unavailable "no ip command (Debian package iproute2)"

prefix="pk$$"
devices=${PELKO_NETNS_DEVICE_HOSTS:-3}
hosts=(t)
for i in $(seq 1 "$devices"); do hosts+=("d$i"); done
made=()

cleanup() {
  for ns in "${made[@]}"; do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null
  done
  for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

add_ns() {
  ip netns add "$1" 2>/tmp/netns-error.$$ || unavailable "ip netns add failed: $(cat /tmp/netns-error.$$)"
  made+=("$1")
  ip -n "$1" link set lo up
}

add_ns "${prefix}b"
ip -n "${prefix}b" link add br0 type bridge || unavailable "no bridge"
ip -n "${prefix}b" link set br0 up
device_list=""
for i in "${!hosts[@]}"; do
  host=${hosts[$i]}
  ns="${prefix}${host}"
  add_ns "$ns"
  address="10.77.0.$([ "$host" = t ] && echo 1 || echo $((10 + i)))"
  ip link add "eth0" netns "$ns" type veth peer name "p-$host" netns "${prefix}b" ||
    unavailable "no veth pairs"
  ip -n "${prefix}b" link set "p-$host" master br0 up
  ip -n "$ns" addr add "$address/24" broadcast 10.77.0.255 dev eth0
  ip -n "$ns" link set eth0 up
  # The limited broadcast 255.255.255.255 needs a route; this host has no other way out.
  ip -n "$ns" route add default dev eth0
  [ "$host" = t ] || device_list+="${device_list:+,}$ns=$address"
done

export PELKO_NETNS_TERMINAL=10.77.0.1
export PELKO_NETNS_DEVICES="$device_list"
ip netns exec "${prefix}t" "$@"
status=$?
exit $status
