// A captured packet taken apart down to its UDP datagram, whatever the link it was captured on:
// Ethernet (with VLAN tags), Linux cooked capture v1 and v2, BSD loopback, raw IP. Bounds come
// from the headers' own lengths, never beyond the bytes captured.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelko_log {

// Link types as capture files name them (LINKTYPE_*).
enum class LinkType : std::uint32_t {
    Null = 0,
    Ethernet = 1,
    RawOpenBsd = 12,
    Raw14 = 14,
    Raw = 101,
    Loop = 108,
    LinuxSll = 113,
    Ipv4 = 228,
    Ipv6 = 229,
    LinuxSll2 = 276,
};
bool IsKnownLinkType(std::uint32_t linkType);

enum class PacketKind {
    Udp,      // a whole UDP datagram, or as much of it as was captured
    Fragment, // a piece of a fragmented IP datagram, not put together again
    Other,    // no UDP: another protocol, or too short to tell
};

struct UdpDatagram {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> source{}; // IPv4 in the first four bytes, network order
    std::array<std::uint8_t, 16> destination{};
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::span<const std::uint8_t> payload;
    bool cut = false; // the capture kept less than the datagram
    // Of a fragment: its IP identification and the offset of its bytes in the datagram.
    std::uint32_t fragmentId = 0;
    std::uint32_t fragmentOffset = 0;
};

// Takes a packet of a link type apart. A Fragment fills the addresses and, when it is the
// first piece, the ports.
PacketKind DecodePacket(std::uint32_t linkType, std::span<const std::uint8_t> packet,
                        UdpDatagram& out);

// The first four bytes of an address as an IPv4 address in host order.
std::uint32_t Ipv4Of(const std::array<std::uint8_t, 16>& address);
// An IPv6 address as RFC 5952 writes it: lower case, the longest run of zero groups as "::".
std::string Ipv6Text(const std::array<std::uint8_t, 16>& address);
// An IPv6 address in any of RFC 4291's hexadecimal forms (eight groups, or "::" for a run of
// zero groups); false for anything else.
bool ParseIpv6(std::string_view text, std::array<std::uint8_t, 16>& address);

} // namespace pelko_log
