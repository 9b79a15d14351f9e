# A small network made of namespaces, for the tests and the demo (sourced, not run): a bridge,
# a terminal host at $NETNS_SUBNET.1 and device hosts at .11 and up, each on a veth pair. A
# broadcast sent there never leaves the namespaces. netns_remove undoes everything.
#
#   netns_make PREFIX DEVICES [SECOND]
#                               makes the network; sets NETNS_TERMINAL (its namespace),
#                               NETNS_DEVICES (namespace=address,... of the device hosts). With
#                               SECOND, a second network on a bridge of its own: the terminal
#                               host's eth1 at $NETNS_SUBNET2.1 and SECOND device hosts at .11
#                               and up (NETNS_DEVICES2); the terminal's default route stays on
#                               eth0, as on a laptop whose lab network is its second card.
#   netns_remove                kills what runs in them and deletes them
# On failure netns_make calls netns_unavailable REASON, which the caller defines.

NETNS_SUBNET=${NETNS_SUBNET:-10.77.0}
NETNS_SUBNET2=${NETNS_SUBNET2:-10.79.0}
netns_made=()

netns_add() {
  ip netns add "$1" 2>"/tmp/netns-error.$$" || netns_unavailable "ip netns add failed: $(cat "/tmp/netns-error.$$")"
  rm -f "/tmp/netns-error.$$"
  netns_made+=("$1")
  ip -n "$1" link set lo up
}

# netns_host NS ADDRESS SUBNET: gives a host's eth0 its address, on a network of its own.
netns_host_address() {
  ip -n "$1" addr add "$2/24" broadcast "$3.255" dev eth0
  ip -n "$1" link set eth0 up
  # The limited broadcast 255.255.255.255 needs a route; this host has no other way out.
  ip -n "$1" route add default dev eth0
}

netns_make() {
  local prefix=$1 devices=$2 second=${3:-0} hosts=(t) i host ns address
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
    netns_host_address "$ns" "$address" "$NETNS_SUBNET"
    if [ "$host" = t ]; then
      NETNS_TERMINAL=$ns
    else
      NETNS_DEVICES+="${NETNS_DEVICES:+,}$ns=$address"
    fi
  done
  NETNS_DEVICES2=""
  [ "$second" -gt 0 ] || return 0
  netns_add "${prefix}c"
  ip -n "${prefix}c" link add br0 type bridge || netns_unavailable "no bridge"
  ip -n "${prefix}c" link set br0 up
  ip link add eth1 netns "$NETNS_TERMINAL" type veth peer name p-t netns "${prefix}c" ||
    netns_unavailable "no veth pairs"
  ip -n "${prefix}c" link set p-t master br0 up
  ip -n "$NETNS_TERMINAL" addr add "$NETNS_SUBNET2.1/24" broadcast "$NETNS_SUBNET2.255" dev eth1
  ip -n "$NETNS_TERMINAL" link set eth1 up
  for i in $(seq 1 "$second"); do
    ns="${prefix}e$i"
    address="$NETNS_SUBNET2.$((10 + i))"
    netns_add "$ns"
    ip link add eth0 netns "$ns" type veth peer name "p-e$i" netns "${prefix}c" ||
      netns_unavailable "no veth pairs"
    ip -n "${prefix}c" link set "p-e$i" master br0 up
    netns_host_address "$ns" "$address" "$NETNS_SUBNET2"
    NETNS_DEVICES2+="${NETNS_DEVICES2:+,}$ns=$address"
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
