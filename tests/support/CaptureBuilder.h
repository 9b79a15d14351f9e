// Capture files as other programs write them, made byte by byte: classic pcap and pcapng in
// either byte order, on the link types a capture reader must take apart, of Zarvo datagrams
// over UDP on IPv4 and IPv6.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<std::uint8_t>;

// Appends fields in one byte order.
struct ByteWriter {
    Bytes bytes;
    bool big = false;

    ByteWriter& U8(std::uint32_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    ByteWriter& U16(std::uint32_t value) {
        return big ? U8(value >> 8).U8(value) : U8(value).U8(value >> 8);
    }
    ByteWriter& U32(std::uint32_t value) {
        return big ? U16(value >> 16).U16(value) : U16(value).U16(value >> 16);
    }
    ByteWriter& Data(const Bytes& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    ByteWriter& Pad4() {
        while (bytes.size() % 4 != 0) {
            U8(0);
        }
        return *this;
    }
};

// Bytes as a file of that name, made anew; its path.
inline std::filesystem::path WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A terminal datagram: the magic, an identifier, a reply port and the text.
inline Bytes Terminal(const std::string& text, std::uint32_t id = 7, std::uint16_t replyPort = 0) {
    // Sized first and filled: GCC 12 warns wrongly on inserting into a short vector.
    Bytes out(12 + text.size(), 0);
    const std::uint8_t header[] = {0xD0,
                                   0xCA,
                                   0xAD,
                                   0xAB,
                                   static_cast<std::uint8_t>(id),
                                   static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id >> 16),
                                   static_cast<std::uint8_t>(id >> 24),
                                   static_cast<std::uint8_t>(replyPort >> 8),
                                   static_cast<std::uint8_t>(replyPort)};
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(text.begin(), text.end(), out.begin() + 12);
    return out;
}

inline Bytes Big16(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

inline Bytes Udp(std::uint16_t from, std::uint16_t to, const Bytes& payload) {
    ByteWriter udp{{}, true};
    udp.U16(from).U16(to).U16(static_cast<std::uint32_t>(8 + payload.size())).U16(0).Data(payload);
    return udp.bytes;
}

// An IPv4 packet (addresses in host order) around a protocol's bytes; flags holds DF, MF and
// the fragment offset in 8-byte units.
inline Bytes Ipv4(std::uint32_t from, std::uint32_t to, const Bytes& data,
                  std::uint16_t flags = 0x4000, std::uint16_t id = 0x1234,
                  std::uint8_t protocol = 17) {
    ByteWriter ip{{}, true};
    ip.U8(0x45).U8(0).U16(static_cast<std::uint32_t>(20 + data.size())).U16(id).U16(flags);
    ip.U8(64).U8(protocol).U16(0).U32(from).U32(to).Data(data);
    return ip.bytes;
}

inline Bytes UdpV4(std::uint32_t from, std::uint16_t fromPort, std::uint32_t to,
                   std::uint16_t toPort, const Bytes& payload) {
    return Ipv4(from, to, Udp(fromPort, toPort, payload));
}

// An IPv6 packet; with a hop-by-hop options header before the UDP one when asked.
inline Bytes UdpV6(const std::array<std::uint8_t, 16>& from, std::uint16_t fromPort,
                   const std::array<std::uint8_t, 16>& to, std::uint16_t toPort,
                   const Bytes& payload, bool hopByHop = false) {
    const Bytes udp = Udp(fromPort, toPort, payload);
    ByteWriter ip{{}, true};
    ip.U32(0x60000000).U16(static_cast<std::uint32_t>(udp.size() + (hopByHop ? 8 : 0)));
    ip.U8(hopByHop ? 0 : 17).U8(64);
    ip.Data(Bytes(from.begin(), from.end())).Data(Bytes(to.begin(), to.end()));
    if (hopByHop) {
        ip.U8(17).U8(0).U16(0x0104).U32(0); // a PadN option fills it
    }
    ip.Data(udp);
    return ip.bytes;
}

// Link layers around an IP packet.
inline Bytes Ethernet(const Bytes& ip, bool ipv6 = false, int vlanTags = 0) {
    ByteWriter frame{{}, true};
    frame.Data(Bytes{2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2});
    for (int i = 0; i < vlanTags; ++i) {
        frame.U16(i == 0 && vlanTags > 1 ? 0x88A8 : 0x8100).U16(100 + i);
    }
    frame.U16(ipv6 ? 0x86DD : 0x0800).Data(ip);
    return frame.bytes;
}

// With a VLAN tag, as libpcap puts one back where the protocol stands.
inline Bytes LinuxCooked(const Bytes& ip, bool ipv6 = false, bool vlanTag = false) {
    ByteWriter frame{{}, true};
    frame.U16(0).U16(1).U16(6).Data(Bytes{2, 0, 0, 0, 0, 1, 0, 0});
    if (vlanTag) {
        frame.U16(0x8100).U16(100);
    }
    frame.U16(ipv6 ? 0x86DD : 0x0800);
    return frame.Data(ip).bytes;
}

inline Bytes LinuxCooked2(const Bytes& ip, bool ipv6 = false) {
    ByteWriter frame{{}, true};
    frame.U16(ipv6 ? 0x86DD : 0x0800).U16(0).U32(1).U16(1).U8(0).U8(6);
    return frame.Data(Bytes{2, 0, 0, 0, 0, 1, 0, 0}).Data(ip).bytes;
}

// BSD loopback: the family in the writer's order (Null, little-endian here) or network order.
inline Bytes Loopback(const Bytes& ip, std::uint32_t family, bool network) {
    ByteWriter frame{{}, network};
    return frame.U32(family).Data(ip).bytes;
}

struct Packet {
    std::int64_t timeMicros;
    Bytes bytes;
    std::uint32_t interface = 0;
};

// Classic pcap: times in microseconds or nanoseconds.
inline Bytes Pcap(std::uint32_t linkType, const std::vector<Packet>& packets, bool big = false,
                  bool nanos = false) {
    ByteWriter file{{}, big};
    file.U32(nanos ? 0xA1B23C4D : 0xA1B2C3D4).U16(2).U16(4).U32(0).U32(0).U32(262144);
    file.U32(linkType);
    for (const Packet& packet : packets) {
        const auto seconds = static_cast<std::uint32_t>(packet.timeMicros / 1000000);
        const auto micros = static_cast<std::uint32_t>(packet.timeMicros % 1000000);
        file.U32(seconds).U32(nanos ? micros * 1000 : micros);
        file.U32(static_cast<std::uint32_t>(packet.bytes.size()));
        file.U32(static_cast<std::uint32_t>(packet.bytes.size())).Data(packet.bytes);
    }
    return file.bytes;
}

// pcapng: a section header, then blocks.
struct Pcapng {
    ByteWriter file;

    explicit Pcapng(bool big = false) {
        file.big = big;
        Block(0x0A0D0D0A, [](ByteWriter& body) {
            body.U32(0x1A2B3C4D).U16(1).U16(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
        });
    }
    template <class Body> Pcapng& Block(std::uint32_t type, Body body) {
        ByteWriter block{{}, file.big};
        body(block);
        block.Pad4();
        const auto length = static_cast<std::uint32_t>(block.bytes.size() + 12);
        file.U32(type).U32(length).Data(block.bytes).U32(length);
        return *this;
    }
    // tsresol: the if_tsresol option's byte (6: microseconds); none when negative.
    Pcapng& Interface(std::uint32_t linkType, int tsresol = -1, std::uint32_t snapLength = 262144) {
        return Block(1, [&](ByteWriter& body) {
            body.U16(linkType).U16(0).U32(snapLength);
            if (tsresol >= 0) {
                body.U16(9).U16(1).U8(static_cast<std::uint32_t>(tsresol)).Pad4();
            }
            body.U16(0).U16(0);
        });
    }
    Pcapng& Enhanced(std::uint32_t interface, std::uint64_t ticks, const Bytes& packet) {
        return Block(6, [&](ByteWriter& body) {
            body.U32(interface).U32(static_cast<std::uint32_t>(ticks >> 32));
            body.U32(static_cast<std::uint32_t>(ticks));
            body.U32(static_cast<std::uint32_t>(packet.size()));
            body.U32(static_cast<std::uint32_t>(packet.size())).Data(packet);
        });
    }
    Pcapng& Simple(const Bytes& packet) {
        return Block(3, [&](ByteWriter& body) {
            body.U32(static_cast<std::uint32_t>(packet.size())).Data(packet);
        });
    }
    Bytes Done() const { return file.bytes; }
};

} // namespace test
