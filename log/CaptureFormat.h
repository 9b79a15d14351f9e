// The log's records as a capture file that Wireshark and tshark open as it is: classic pcap,
// microsecond times, raw IPv4 (LINKTYPE_IPV4), each record one whole UDP datagram whose IPv4
// and UDP headers are made up from the sender and the local port. A record costs the datagram
// (28 header bytes and the terminal datagram) plus 16 bytes. A record of a message the user
// sent has the IPv4 identification 1 (a received one 0), its ends the other way round. A save of
// a capture that held IPv6 messages is raw IP (LINKTYPE_RAW) instead: its IPv6 records carry the
// sent mark in the flow label.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelko_log {

// One message as the log keeps it.
struct LogRecord {
    std::int64_t timeMicros = 0;     // arrival, wall clock, since 1970
    std::uint32_t remoteAddress = 0; // the device (IPv4, host order): sender or addressee
    std::uint16_t remotePort = 0;
    std::uint32_t localAddress = 0; // host order; 0: any of the machine's
    std::uint16_t localPort = 0;
    bool outgoing = false;              // sent by the user: the two ends swap places
    std::vector<std::uint8_t> datagram; // the whole terminal datagram, header and payload
    // A message over IPv6, read from a capture another program took: its ends are these, and
    // the IPv4 ones are 0.
    bool ipv6 = false;
    std::array<std::uint8_t, 16> remoteAddress6{};
    std::array<std::uint8_t, 16> localAddress6{};

    bool operator==(const LogRecord&) const = default;
};

inline constexpr std::size_t kFileHeaderSize = 24;
inline constexpr std::uint32_t kLinkTypeIpv4 = 228;
inline constexpr std::uint32_t kLinkTypeRaw = 101;
inline constexpr std::uint8_t kUdpProtocol = 17;
// The IPv4 identification of a record of a message the user sent.
inline constexpr std::uint16_t kSentIdentification = 1;
inline constexpr std::size_t kRecordHeaderSize = 16;
inline constexpr std::size_t kIpUdpHeaderSize = 28;
// Larger records are no terminal datagram: a reader takes them as the end of what it can read.
inline constexpr std::size_t kMaxRecordData = 65535;

// The file's header; raw IP where IPv6 records are to follow.
std::vector<std::uint8_t> CaptureFileHeader(std::uint32_t linkType = kLinkTypeIpv4);
// A record as it is written: its header, the made-up IPv4 (or IPv6) and UDP headers, the
// datagram.
void AppendRecord(std::vector<std::uint8_t>& out, const LogRecord& record);
// The bytes AppendRecord writes for a datagram of that length.
constexpr std::size_t RecordSize(std::size_t datagramLength) {
    return kRecordHeaderSize + kIpUdpHeaderSize + datagramLength;
}

// The length of the data a record header says follows it (the IPv4 datagram).
std::size_t RecordDataLength(const std::uint8_t* header);
// Reads a record at the start of bytes; nothing when the bytes hold no whole record (the rest
// of a file cut short by a crash). used is what it took.
std::optional<LogRecord> ReadRecord(std::span<const std::uint8_t> bytes, std::size_t& used);
// The same into a record whose memory is used again; false for no whole record.
bool ReadRecordInto(std::span<const std::uint8_t> bytes, std::size_t& used, LogRecord& record);
// True when bytes begin with the header CaptureFileHeader gives.
bool IsCaptureFileHeader(std::span<const std::uint8_t> bytes);
// True when bytes begin as any capture file does: pcap of any link type, byte order and time
// unit, or pcapng.
bool IsAnyCaptureFile(std::span<const std::uint8_t> bytes);

} // namespace pelko_log
