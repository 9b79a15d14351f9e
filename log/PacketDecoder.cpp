/*
 * Peels a captured packet layer by layer over non-owning spans: the link type picks the step that
 * finds the IP header, the IP step trims the bytes to the length its header declares, and the UDP
 * step cuts out the payload. Each step returns the verdict of the next, while the fields gather in
 * the caller's UdpDatagram, some of them already written when the verdict turns out to be Other.
 * The payload points into the packet's own bytes and lives no longer than they do. The conversions
 * of addresses at the end share no state with the decoding.
 */
#include "log/PacketDecoder.h"

#include "log/CaptureFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace pelko_log {

namespace {

constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint16_t kEtherQinQOld = 0x9100;
// Stacked VLAN tags and IPv6 extension headers followed before giving up.
constexpr int kMostTags = 8;
// Each header stepped over uses up one round, and UDP is recognised only at the start of a round:
// behind seven headers it is still found, behind eight it is not.
constexpr int kMostExtensions = 8;

// Reads two bytes in network order without a bounds check, so callers make sure of the size first.
std::uint16_t Big16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// A BSD loopback header's family, as a little-endian host wrote it.
std::uint32_t HostFamily(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Expects bytes already trimmed by the IP step; cut comes in true when that step found its packet
// incomplete, and is only ever raised here.
PacketKind Udp(std::span<const std::uint8_t> bytes, bool cut, UdpDatagram& out) {
    if (bytes.size() < 8) {
        return PacketKind::Other;
    }
    out.sourcePort = Big16(bytes.data());
    out.destinationPort = Big16(bytes.data() + 2);
    const std::size_t length = Big16(bytes.data() + 4);
    // A length of 0 is an IPv6 jumbogram's; one shorter than the header is broken: the
    // captured bytes are all there is.
    std::size_t end = bytes.size();
    // The smaller of the two lengths wins. Length 20 in 30 bytes gives a payload of 12 and drops
    // the rest; length 100 in 60 bytes gives 52 and marks the datagram cut.
    if (length >= 8) {
        end = std::min(end, length);
        cut = cut || length > bytes.size();
    }
    out.payload = bytes.subspan(8, end - 8);
    out.cut = cut;
    return PacketKind::Udp;
}

PacketKind Ipv4(std::span<const std::uint8_t> bytes, UdpDatagram& out) {
    if (bytes.size() < 20 || bytes[0] >> 4 != 4) {
        return PacketKind::Other;
    }
    // The low four bits count 4-byte words: 0x45 means a header of 20 bytes.
    const std::size_t header = static_cast<std::size_t>(bytes[0] & 0x0F) * 4;
    const std::size_t total = Big16(bytes.data() + 2);
    // With both the captured size and the total at least as large as the header, the subtraction
    // that sizes the data below cannot wrap.
    if (header < 20 || bytes.size() < header || total < header) {
        return PacketKind::Other;
    }
    out.ipv6 = false;
    // IPv4 fills only four of the sixteen bytes; the others are zeroed so that nothing of an
    // earlier packet stays in a reused datagram.
    out.source = {};
    out.destination = {};
    std::copy_n(bytes.data() + 12, 4, out.source.begin());
    std::copy_n(bytes.data() + 16, 4, out.destination.begin());
    if (bytes[9] != kUdpProtocol) {
        return PacketKind::Other;
    }
    const bool cut = total > bytes.size();
    // The declared total bounds the data, which keeps link padding out: a total of 32 in 46
    // captured bytes leaves 12 after a 20-byte header.
    const std::span<const std::uint8_t> data =
        bytes.subspan(header, std::min(total, bytes.size()) - header);
    const std::uint16_t flags = Big16(bytes.data() + 6);
    const bool moreFragments = (flags & 0x2000) != 0;
    // The low 13 bits count 8-byte units: 185 stands for byte 1480.
    const std::uint32_t offset = (flags & 0x1FFFu) * 8;
    // The last piece has no more-fragments bit and the first has offset 0, so either test alone
    // would miss one of them.
    if (moreFragments || offset != 0) {
        out.fragmentId = Big16(bytes.data() + 4);
        out.fragmentOffset = offset;
        out.payload = data;
        // Only the first piece starts with the UDP header; for later ones the ports keep the 0
        // that DecodePacket set. The payload of a first piece still includes that header.
        if (offset == 0 && data.size() >= 4) {
            out.sourcePort = Big16(data.data());
            out.destinationPort = Big16(data.data() + 2);
        }
        return PacketKind::Fragment;
    }
    return Udp(data, cut, out);
}

PacketKind Ipv6(std::span<const std::uint8_t> bytes, UdpDatagram& out) {
    if (bytes.size() < 40 || bytes[0] >> 4 != 6) {
        return PacketKind::Other;
    }
    out.ipv6 = true;
    std::copy_n(bytes.data() + 8, 16, out.source.begin());
    std::copy_n(bytes.data() + 24, 16, out.destination.begin());
    const std::size_t payloadLength = Big16(bytes.data() + 4);
    // The length field leaves out the fixed 40 bytes: 100 declared with 120 captured means 80
    // bytes remain and the datagram is cut.
    const bool cut = 40 + payloadLength > bytes.size();
    std::span<const std::uint8_t> rest =
        bytes.subspan(40, std::min(payloadLength, bytes.size() - 40));
    std::uint8_t next = bytes[6];
    for (int i = 0; i < kMostExtensions; ++i) {
        if (next == kUdpProtocol) {
            return Udp(rest, cut, out);
        }
        if (next == 44) { // fragment header
            if (rest.size() < 8) {
                return PacketKind::Other;
            }
            // The offset sits in the upper 13 bits in 8-byte units, so clearing the low three
            // gives bytes without a multiplication: 0x05A9 is offset 1448 with more to come.
            out.fragmentOffset = static_cast<std::uint32_t>(Big16(rest.data() + 2) & 0xFFF8);
            out.fragmentId = static_cast<std::uint32_t>(rest[4]) << 24 |
                             static_cast<std::uint32_t>(rest[5]) << 16 |
                             static_cast<std::uint32_t>(rest[6]) << 8 | rest[7];
            out.payload = rest.subspan(8);
            if (out.fragmentOffset == 0 && rest[0] == kUdpProtocol && out.payload.size() >= 4) {
                out.sourcePort = Big16(out.payload.data());
                out.destinationPort = Big16(out.payload.data() + 2);
            }
            // A fragment header with nothing more to come and at offset 0 is an atomic fragment:
            // the whole datagram.
            if (out.fragmentOffset == 0 && (rest[3] & 1) == 0) {
                next = rest[0];
                rest = out.payload;
                continue;
            }
            // At offset 0 the next header must be UDP itself. A later piece counts as a Fragment
            // whatever protocol it names, unlike in IPv4, where the protocol is checked first.
            return rest[0] == kUdpProtocol || out.fragmentOffset != 0 ? PacketKind::Fragment
                                                                      : PacketKind::Other;
        }
        // Hop-by-hop, routing, destination options: a length in 8-byte units after the first 8.
        if (next != 0 && next != 43 && next != 60) {
            return PacketKind::Other;
        }
        if (rest.size() < 8) {
            return PacketKind::Other;
        }
        const std::size_t length = (static_cast<std::size_t>(rest[1]) + 1) * 8;
        if (length > rest.size()) {
            return PacketKind::Other;
        }
        // The next type is read before the span moves past the header that holds it.
        next = rest[0];
        rest = rest.subspan(length);
    }
    return PacketKind::Other;
}

PacketKind Ip(std::span<const std::uint8_t> bytes, UdpDatagram& out) {
    if (bytes.empty()) {
        return PacketKind::Other;
    }
    // Raw links name no protocol, so the version bits choose; anything but 6 goes to Ipv4, which
    // turns away all but version 4.
    return bytes[0] >> 4 == 6 ? Ipv6(bytes, out) : Ipv4(bytes, out);
}

PacketKind ByEtherType(std::uint16_t type, std::span<const std::uint8_t> bytes, UdpDatagram& out) {
    if (type == kEtherIpv4) {
        return Ipv4(bytes, out);
    }
    if (type == kEtherIpv6) {
        return Ipv6(bytes, out);
    }
    return PacketKind::Other;
}

// The protocol type at an offset, after the VLAN tags that may stand there (802.1Q, 802.1ad).
PacketKind Tagged(std::span<const std::uint8_t> bytes, std::size_t at, UdpDatagram& out) {
    if (bytes.size() < at + 2) {
        return PacketKind::Other;
    }
    std::uint16_t type = Big16(bytes.data() + at);
    for (int i = 0;
         i < kMostTags && (type == kEtherVlan || type == kEtherQinQ || type == kEtherQinQOld);
         ++i) {
        // A tag takes four bytes, its type included, so the next type stands four further on: with
        // one tag on Ethernet, 12 becomes 16 and the IP header starts at 18. A tag type left after
        // the last round ends as Other.
        at += 4;
        if (bytes.size() < at + 2) {
            return PacketKind::Other;
        }
        type = Big16(bytes.data() + at);
    }
    return ByEtherType(type, bytes.subspan(at + 2), out);
}

PacketKind Ethernet(std::span<const std::uint8_t> bytes, UdpDatagram& out) {
    // The type follows two 6-byte hardware addresses.
    return Tagged(bytes, 12, out);
}

// BSD loopback: the address family, in the capturing host's byte order (Null) or network order
// (Loop). IPv6's family number differs between systems: 24, 28 and 30 all mean it.
PacketKind Loopback(std::span<const std::uint8_t> bytes, bool network, UdpDatagram& out) {
    if (bytes.size() < 4) {
        return PacketKind::Other;
    }
    std::uint32_t family = HostFamily(bytes.data());
    // Family numbers are small, so a large value means a big-endian host wrote it: 00 00 00 02
    // first reads as 0x02000000 and, taken the other way round, as 2.
    if (network || family > 0xFFFF) {
        family = static_cast<std::uint32_t>(bytes[0]) << 24 |
                 static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    }
    const std::span<const std::uint8_t> rest = bytes.subspan(4);
    if (family == 2) {
        return Ipv4(rest, out);
    }
    if (family == 24 || family == 28 || family == 30) {
        return Ipv6(rest, out);
    }
    return PacketKind::Other;
}

} // namespace

// Lists the same link types as the switch in DecodePacket; a type added to one belongs in the
// other.
bool IsKnownLinkType(std::uint32_t linkType) {
    switch (static_cast<LinkType>(linkType)) {
    case LinkType::Null:
    case LinkType::Ethernet:
    case LinkType::RawOpenBsd:
    case LinkType::Raw14:
    case LinkType::Raw:
    case LinkType::Loop:
    case LinkType::LinuxSll:
    case LinkType::Ipv4:
    case LinkType::Ipv6:
    case LinkType::LinuxSll2:
        return true;
    }
    return false;
}

PacketKind DecodePacket(std::uint32_t linkType, std::span<const std::uint8_t> packet,
                        UdpDatagram& out) {
    // Clears what a step may leave unset. The addresses, the ipv6 flag and the fragment fields are
    // not reset, so in a reused datagram they can still be an earlier packet's unless this one got
    // far enough to write them.
    out.cut = false;
    out.sourcePort = 0;
    out.destinationPort = 0;
    out.payload = {};
    switch (static_cast<LinkType>(linkType)) {
    case LinkType::Ethernet:
        return Ethernet(packet, out);
    case LinkType::LinuxSll:
        // libpcap puts a VLAN tag back into the cooked header where the protocol stands.
        return Tagged(packet, 14, out);
    case LinkType::LinuxSll2:
        return packet.size() < 20 ? PacketKind::Other
                                  : ByEtherType(Big16(packet.data()), packet.subspan(20), out);
    case LinkType::Null:
        return Loopback(packet, false, out);
    case LinkType::Loop:
        return Loopback(packet, true, out);
    case LinkType::Ipv4:
        return Ipv4(packet, out);
    case LinkType::Ipv6:
        return Ipv6(packet, out);
    case LinkType::RawOpenBsd:
    case LinkType::Raw14:
    case LinkType::Raw:
        return Ip(packet, out);
    }
    return PacketKind::Other;
}

std::string Ipv6Text(const std::array<std::uint8_t, 16>& address) {
    std::uint16_t groups[8];
    for (int i = 0; i < 8; ++i) {
        groups[i] = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
    }
    // The longest run of two or more zero groups, the first of equals.
    int bestStart = -1;
    // Starting at 1 keeps a single zero group from being shortened, and the strict comparison
    // below keeps the first of equal runs: 2001:db8:0:0:1:0:0:1 becomes 2001:db8::1:0:0:1.
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0) {
            ++j;
        }
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string text;
    char group[8];
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            text += "::";
            // One less than the run, as the loop's own step adds the last.
            i += bestLength - 1;
            continue;
        }
        // No separator after "::", which already ends in a colon.
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        std::snprintf(group, sizeof group, "%x", static_cast<unsigned>(groups[i]));
        text += group;
    }
    return text;
}

// Groups before the "::" collect in head, those after it in tail. The address is written only once
// the whole text has passed, so a failure leaves it as it was.
bool ParseIpv6(std::string_view text, std::array<std::uint8_t, 16>& address) {
    std::uint16_t head[8];
    std::uint16_t tail[8];
    int heads = 0;
    int tails = 0;
    bool gap = false;
    std::size_t at = 0;
    // A leading "::" is taken here because each round of the loop begins with digits.
    if (text.substr(0, 2) == "::") {
        gap = true;
        at = 2;
    }
    while (at < text.size()) {
        unsigned value = 0;
        const auto [next, error] =
            std::from_chars(text.data() + at, text.data() + text.size(), value, 16);
        const auto digits = static_cast<std::size_t>(next - (text.data() + at));
        // The count is checked before the group is stored, so a ninth never runs past the arrays.
        if (error != std::errc() || digits == 0 || digits > 4 || heads + tails == 8) {
            return false;
        }
        (gap ? tail[tails++] : head[heads++]) = static_cast<std::uint16_t>(value);
        at += digits;
        if (at == text.size()) {
            break;
        }
        // A single colon at the end is refused, while "1::" passes: its first colon is not the
        // last character.
        if (text[at] != ':' || at + 1 == text.size()) {
            return false;
        }
        ++at;
        if (text[at] == ':') {
            if (gap) {
                return false; // "::" once at most
            }
            gap = true;
            ++at;
        }
    }
    // A gap must stand for at least one group, hence 7 at most beside it; without one exactly 8
    // are needed, which also refuses empty text.
    if (heads + tails > (gap ? 7 : 8) || (!gap && heads != 8)) {
        return false;
    }
    std::uint16_t groups[8] = {};
    std::copy_n(head, heads, groups);
    // The tail is set against the end and the zeros between are the gap: fe80::1:2 fills groups 0,
    // 6 and 7.
    std::copy_n(tail, tails, groups + 8 - tails);
    for (int i = 0; i < 8; ++i) {
        address[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(groups[i] >> 8);
        address[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(groups[i]);
    }
    return true;
}

std::uint32_t Ipv4Of(const std::array<std::uint8_t, 16>& address) {
    return static_cast<std::uint32_t>(address[0]) << 24 |
           static_cast<std::uint32_t>(address[1]) << 16 |
           static_cast<std::uint32_t>(address[2]) << 8 | address[3];
}

} // namespace pelko_log
