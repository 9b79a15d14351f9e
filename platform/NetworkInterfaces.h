// The host's IPv4 network interfaces, as the system lists them: what a probe needs to leave
// through one card rather than the one the routing table picks.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <vector>

struct NetworkInterface {
    CString name;          // the system's name for it: "eth0", "Ethernet 2"
    std::uint32_t address; // IPv4 address, network order
    std::uint32_t netmask; // network order
    bool loopback;
};

// Every IPv4 address of every interface that is up, in the system's order; an interface with
// several addresses is listed once for each. Empty when the system cannot tell.
std::vector<NetworkInterface> GetIpv4Interfaces();
