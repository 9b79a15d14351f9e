/*
 * Turns log records into pcap bytes and back. CaptureFileHeader gives the 24 bytes a file begins
 * with, AppendRecord adds records behind it, and ReadRecord or ReadRecordInto take one record at a
 * time, telling the caller through used how far to move on. The pcap fields are little-endian
 * while the IP and UDP headers are in network order, hence the two pairs of helpers. Writing
 * covers IPv4 and IPv6, reading back only IPv4. Nothing here keeps state between calls.
 */
#include "log/CaptureFormat.h"

namespace pelko_log {

namespace {

constexpr std::uint32_t kMagicMicros = 0xA1B2C3D4;

// Least significant byte first: 228 in 4 bytes gives E4 00 00 00. Bits above the given bytes are
// dropped.
void Little(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void Big(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint64_t ReadLittle(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

std::uint64_t ReadBig(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | at[i];
    }
    return value;
}

// The IPv4 header's checksum: the ones' complement of the ones' complement sum of its words.
std::uint16_t Checksum(const std::uint8_t* header, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
    }
    // Carries are added back in until none is left, which can take two rounds: 0x2FFFE becomes
    // 0x10000 and then 0x0001.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

} // namespace

std::vector<std::uint8_t> CaptureFileHeader(std::uint32_t linkType) {
    std::vector<std::uint8_t> header;
    Little(header, kMagicMicros, 4);
    Little(header, 2, 2); // version 2.4
    Little(header, 4, 2);
    Little(header, 0, 4); // times in UTC
    Little(header, 0, 4);
    Little(header, kMaxRecordData, 4);
    Little(header, linkType, 4);
    return header;
}

// The size test comes first, as the link type is read from bytes 20 to 23. Only the raw IPv4 kind
// passes: a file written with kLinkTypeRaw gives false.
bool IsCaptureFileHeader(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kFileHeaderSize && ReadLittle(bytes.data(), 4) == kMagicMicros &&
           ReadLittle(bytes.data() + 20, 4) == kLinkTypeIpv4;
}

bool IsAnyCaptureFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) {
        return false;
    }
    // pcap's in microseconds and in nanoseconds, the modified pcap libpcap also reads, each
    // either way round, and pcapng's section header block.
    constexpr std::uint32_t kMagics[] = {0xA1B2C3D4, 0xD4C3B2A1, 0xA1B23C4D, 0x4D3CB2A1,
                                         0xA1B2CD34, 0x34CDB2A1, 0x0A0D0D0A};
    // Read little-endian whatever the file's order, so the table lists the swapped values too.
    const auto magic = static_cast<std::uint32_t>(ReadLittle(bytes.data(), 4));
    for (const std::uint32_t known : kMagics) {
        if (magic == known) {
            return true;
        }
    }
    return false;
}

void AppendRecord(std::vector<std::uint8_t>& out, const LogRecord& record) {
    // The pcap lengths count the IP header, the 8 bytes of UDP header and the datagram: 100 bytes
    // over IPv4 give 128, over IPv6 148.
    const std::size_t ipHeader = record.ipv6 ? 40 : 20;
    const std::size_t length = ipHeader + 8 + record.datagram.size();
    // A time of 1,500,250 microseconds is written as 1 second and 500,250 microseconds.
    const std::int64_t seconds = record.timeMicros / 1000000;
    Little(out, static_cast<std::uint64_t>(seconds), 4);
    Little(out, static_cast<std::uint64_t>(record.timeMicros - seconds * 1000000), 4);
    Little(out, length, 4);
    Little(out, length, 4);
    // Incoming: from the sender to this machine's port; outgoing: the other way.
    const std::uint16_t fromPort = record.outgoing ? record.localPort : record.remotePort;
    const std::uint16_t toPort = record.outgoing ? record.remotePort : record.localPort;
    if (record.ipv6) {
        const auto& from = record.outgoing ? record.localAddress6 : record.remoteAddress6;
        const auto& to = record.outgoing ? record.remoteAddress6 : record.localAddress6;
        // Version 6; the flow label carries the sent mark.
        Big(out, 0x60000000u | (record.outgoing ? kSentIdentification : 0), 4);
        // IPv6's length field leaves out its own 40-byte header, unlike IPv4's total length below.
        Big(out, 8 + record.datagram.size(), 2);
        out.push_back(kUdpProtocol);
        out.push_back(64); // hop limit
        out.insert(out.end(), from.begin(), from.end());
        out.insert(out.end(), to.begin(), to.end());
    } else {
        const std::uint32_t from = record.outgoing ? record.localAddress : record.remoteAddress;
        const std::uint32_t to = record.outgoing ? record.remoteAddress : record.localAddress;
        // Kept as an offset, not a pointer: the vector may move its bytes as it grows.
        const std::size_t ip = out.size();
        out.push_back(0x45); // version 4, five words of header
        out.push_back(0);
        Big(out, length, 2);
        Big(out, record.outgoing ? kSentIdentification : 0, 2); // identification
        Big(out, 0x4000, 2);                                    // don't fragment
        out.push_back(64);                                      // time to live
        out.push_back(kUdpProtocol);
        Big(out, 0, 2); // checksum, below
        Big(out, from, 4);
        Big(out, to, 4);
        // Computed while the checksum field is still 0, as the sum requires, then put in high byte
        // first.
        const std::uint16_t checksum = Checksum(out.data() + ip, 20);
        out[ip + 10] = static_cast<std::uint8_t>(checksum >> 8);
        out[ip + 11] = static_cast<std::uint8_t>(checksum);
    }
    Big(out, fromPort, 2);
    Big(out, toPort, 2);
    Big(out, 8 + record.datagram.size(), 2);
    // No UDP checksum: IPv4 allows none, and over IPv6 it is left to the reader's checks.
    Big(out, 0, 2);
    out.insert(out.end(), record.datagram.begin(), record.datagram.end());
}

std::size_t RecordDataLength(const std::uint8_t* header) {
    return static_cast<std::size_t>(ReadLittle(header + 8, 4));
}

std::optional<LogRecord> ReadRecord(std::span<const std::uint8_t> bytes, std::size_t& used) {
    LogRecord record;
    if (!ReadRecordInto(bytes, used, record)) {
        return std::nullopt;
    }
    return record;
}

// Every check stands before the first write to record, so on false the record is as it was and
// used is 0.
bool ReadRecordInto(std::span<const std::uint8_t> bytes, std::size_t& used, LogRecord& record) {
    used = 0;
    if (bytes.size() < kRecordHeaderSize) {
        return false;
    }
    const std::uint8_t* at = bytes.data();
    const std::size_t length = RecordDataLength(at);
    // At least 28 bytes makes the fixed offsets below readable; a length of exactly 28 is an empty
    // datagram.
    if (length < kIpUdpHeaderSize || length > kMaxRecordData ||
        bytes.size() < kRecordHeaderSize + length) {
        return false;
    }
    const std::uint8_t* ip = at + kRecordHeaderSize;
    // 0x45 is IPv4 with a 20-byte header: only then does UDP begin at byte 20. IPv6 records and
    // headers with options end the reading here.
    if (ip[0] != 0x45 || ip[9] != kUdpProtocol) {
        return false;
    }
    record.timeMicros = static_cast<std::int64_t>(ReadLittle(at, 4)) * 1000000 +
                        static_cast<std::int64_t>(ReadLittle(at + 4, 4));
    record.outgoing = ReadBig(ip + 4, 2) == kSentIdentification;
    const auto from = static_cast<std::uint32_t>(ReadBig(ip + 12, 4));
    const auto to = static_cast<std::uint32_t>(ReadBig(ip + 16, 4));
    const auto fromPort = static_cast<std::uint16_t>(ReadBig(ip + 20, 2));
    const auto toPort = static_cast<std::uint16_t>(ReadBig(ip + 22, 2));
    record.remoteAddress = record.outgoing ? to : from;
    record.localAddress = record.outgoing ? from : to;
    record.remotePort = record.outgoing ? toPort : fromPort;
    record.localPort = record.outgoing ? fromPort : toPort;
    // The pcap length alone sets the datagram's end; the length fields in the IPv4 and UDP headers
    // are not looked at.
    record.datagram.assign(ip + kIpUdpHeaderSize, at + kRecordHeaderSize + length);
    used = kRecordHeaderSize + length;
    return true;
}

} // namespace pelko_log
