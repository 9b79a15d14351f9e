# A small network made of namespaces, for the tests and the demo (sourced, not run): a bridge,
# a terminal host at $NETNS_SUBNET.1 and device hosts at .11 and up, each on a veth pair. A
# broadcast sent there never leaves the namespaces. netns_remove undoes everything.
#
#   netns_make PREFIX DEVICES   makes the network; sets NETNS_TERMINAL (its namespace),
#                               NETNS_DEVICES (namespace=address,... of the device hosts)
#   netns_remove                kills what runs in them and deletes them
# On failure netns_make calls netns_unavailable REASON, which the caller defines.

NETNS_SUBNET=${NETNS_SUBNET:-10.77.0}
netns_made=()

netns_add() {
  ip netns add "$1" 2>"/tmp/netns-error.$$" || netns_unavailable "ip netns add failed: $(cat "/tmp/netns-error.$$")"
  rm -f "/tmp/netns-error.$$"
  netns_made+=("$1")
  ip -n "$1" link set lo up
}

netns_make() {
  local prefix=$1 devices=$2 hosts=(t) i host ns address
  for i in $(seq 1 "$devices"); do hosts+=("d$i"); done
  netns_add "${prefix}b"
  ip -n "${prefix}b" link add br0 type bridge || netns_unavailable "no bridge"
  ip -n "${prefix}b" link set br0 up
  NETNS_DEVICES=""
  for i in "${!hosts[@]}"; do
    host=${hosts[$i]}
    ns="${prefix}${host}"
    netns_add "$ns"
    address="$NETNS_SUBNET.$([ "$host" = t ] && echo 1 || echo $((10 + i)))"
    ip link add "eth0" netns "$ns" type veth peer name "p-$host" netns "${prefix}b" ||
      netns_unavailable "no veth pairs"
    ip -n "${prefix}b" link set "p-$host" master br0 up
    ip -n "$ns" addr add "$address/24" broadcast "$NETNS_SUBNET.255" dev eth0
    ip -n "$ns" link set eth0 up
    # The limited broadcast 255.255.255.255 needs a route; this host has no other way out.
    ip -n "$ns" route add default dev eth0
    if [ "$host" = t ]; then
      NETNS_TERMINAL=$ns
    else
      NETNS_DEVICES+="${NETNS_DEVICES:+,}$ns=$address"
    fi
  done
}

netns_remove() {
  local ns pids
  for ns in "${netns_made[@]}"; do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill -9 $pids 2>/dev/null
  done
  for ns in "${netns_made[@]}"; do ip netns del "$ns" 2>/dev/null; done
  netns_made=()
}
