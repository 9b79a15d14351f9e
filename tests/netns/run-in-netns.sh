#!/usr/bin/env bash
# Runs a test program as the terminal host of a small network made of namespaces (see
# scripts/lib/netns.sh): the terminal host at 10.77.0.1 and device hosts at 10.77.0.11 and up;
# with PELKO_NETNS_SECOND_HOSTS=N, also a second network behind the terminal's eth1 (10.79.0.1)
# with N device hosts.
# Everything is removed afterwards, also when the test fails or is interrupted. Where
# namespaces cannot be made this says so loudly, and fails (under CI) or reports the test as
# skipped (exit 77).
# Usage: run-in-netns.sh PROGRAM [ARGS...]
set -u

# Listing the tests needs no network.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

netns_unavailable() {
  echo "NETWORK NAMESPACES UNAVAILABLE: $* -- the discovery tests cannot run here" >&2
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || netns_unavailable "they need root"
command -v ip >/dev/null || netns_unavailable "no ip command (Debian package iproute2)"

source "$(dirname "$0")/../../scripts/lib/netns.sh"
trap netns_remove EXIT
trap 'exit 130' INT TERM
netns_make "pk$$" "${PELKO_NETNS_DEVICE_HOSTS:-3}" "${PELKO_NETNS_SECOND_HOSTS:-0}"

export PELKO_NETNS_TERMINAL=$NETNS_SUBNET.1
export PELKO_NETNS_DEVICES="$NETNS_DEVICES"
export PELKO_NETNS_TERMINAL2=$NETNS_SUBNET2.1
export PELKO_NETNS_DEVICES2="$NETNS_DEVICES2"
ip netns exec "$NETNS_TERMINAL" "$@"
