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

// The addresses of the host's interfaces that are up, in host order.
inline std::vector<std::uint32_t> HostIpv4Addresses() {
    std::vector<std::uint32_t> addresses;
    for (const NetworkInterface& card : GetIpv4Interfaces()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&card.address);
        addresses.push_back(static_cast<std::uint32_t>(bytes[0]) << 24 |
                            static_cast<std::uint32_t>(bytes[1]) << 16 |
                            static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3]);
    }
    return addresses;
}
