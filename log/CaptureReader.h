// Any capture file read back as the log's records: Pelko's own (its log, a save, a recording,
// pelko-cli listen --capture) and those of other programs (tcpdump, dumpcap, Wireshark) in
// classic pcap or pcapng, on the link types PacketDecoder takes apart. Of another program's
// capture, the Zarvo terminal datagrams become records; what else it holds is counted. Nothing in
// a file makes the reader hold more than a bounded buffer or read a byte twice in a row.
#pragma once

#include "log/CaptureFormat.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pelko_log {

// What a file said before a record and a reading from there on needs: its format, byte order
// and, of a pcapng section, its interfaces so far.
struct CaptureSection {
    struct Interface {
        std::uint32_t linkType = 0;
        std::uint32_t snapLength = 0; // 0: none given
        std::uint64_t ticksPerSecond = 1'000'000;
        std::int64_t offsetSeconds = 0;
    };
    bool pcapng = false;
    bool bigEndian = false;
    bool pelko = false; // Pelko's own: every record a message, the sent ones marked
    std::vector<Interface> interfaces;
    // The host's addresses as the reading was told them: a reading resumed here tells the
    // direction of a message alike.
    std::vector<std::uint32_t> localAddresses;
};

// Where a reading can go on from: a record's first byte, the section it is in, and the time a
// simple packet block there takes (it has none of its own): that of the last packet block with a
// time before it in its section, 0 where there is none.
struct CapturePlace {
    std::uint64_t offset = 0;
    std::shared_ptr<const CaptureSection> section;
    std::int64_t untimedMicros = 0;
};

// What a reading met besides the messages it gave.
struct CaptureCounts {
    std::uint64_t packets = 0;    // every packet read
    std::uint64_t messages = 0;   // terminal datagrams, given as records
    std::uint64_t partial = 0;    // of those, captured only in part
    std::uint64_t ipv6 = 0;       // of those, over IPv6
    std::uint64_t discovery = 0;  // discovery requests and replies, passed over
    std::uint64_t fragments = 0;  // pieces of fragmented Zarvo datagrams, not put together again
    std::uint64_t otherLinks = 0; // packets on a link type the reader does not know

    CaptureCounts& operator+=(const CaptureCounts& other);
};

class CaptureReader {
public:
    enum class Step {
        Message, // the record is the next message
        End,     // the file ends after a whole record
        CutOff,  // the file ends within a record (a copy in progress, a killed writer)
        Broken,  // what follows cannot be read: Error() says why
        Passed,  // only with SetPassLimit: that many packets held no message; Next goes on
    };

    CaptureReader();
    ~CaptureReader();
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    // Opens a file and reads its header; false with Error() when it cannot be read or is no
    // capture the reader knows.
    bool Open(const std::filesystem::path& path);
    // The same over a file already open, which the reader closes.
    bool Open(std::FILE* file);
    // Goes on from a place an earlier reading of the same file gave.
    void Resume(const CapturePlace& place);
    // The next message. At the end of the file a later call reads on, if the file grew.
    Step Next(LogRecord& record);
    // Next returns Passed after passing over this many packets and blocks without a message
    // (0: never), so that a reader on a thread of its own can look at its stop flag meanwhile.
    void SetPassLimit(std::size_t packets) { m_passLimit = packets; }
    // Where the last message began: a reading resumed there gives it first.
    const CapturePlace& MessagePlace() const { return m_messagePlace; }
    // Where the next call reads from.
    CapturePlace Place() const { return {m_offset, m_section, m_untimedMicros}; }
    std::uint64_t Offset() const { return m_offset; }
    // The reason a file was refused or a reading ended Broken.
    const std::string& Error() const { return m_error; }
    const CaptureCounts& Counts() const { return m_counts; }
    // The file is Pelko's own.
    bool IsPelkoCapture() const { return m_section && m_section->pelko; }
    // The host's IPv4 addresses (host order): in another program's capture, a message from one
    // of them to an address that is none of them was sent by this host. Told before Open.
    void SetLocalAddresses(std::vector<std::uint32_t> addresses);
    // The buffer's first size and the most it grows to as the file is read on; told before
    // Open. A reader that holds many files open at once keeps each small until it is read.
    void SetBufferSizes(std::size_t first, std::size_t most);

private:
    // Bytes [at, at + size) of the file, fewer where it ends; valid until the next call.
    std::span<const std::uint8_t> Bytes(std::uint64_t at, std::size_t size);
    bool Refuse(std::string reason);
    Step Fail(std::string reason);
    bool ReadPcapHeader(std::span<const std::uint8_t> header);
    bool ReadSectionHeader(std::uint64_t at, std::uint32_t length);
    Step ReadBlock(LogRecord& record);
    Step ReadPcapRecord(LogRecord& record);
    bool ReadInterface(std::span<const std::uint8_t> block);
    // A packet of an interface: true when it is a message, then in record.
    bool TakePacket(const CaptureSection::Interface& link, std::int64_t timeMicros,
                    std::span<const std::uint8_t> packet, std::uint32_t originalLength,
                    LogRecord& record);
    std::uint32_t U32(const std::uint8_t* at) const;
    std::uint16_t U16(const std::uint8_t* at) const;
    bool IsLocal(const std::array<std::uint8_t, 16>& address, bool ipv6) const;
    void SetSection(std::shared_ptr<const CaptureSection> section);

    std::FILE* m_file = nullptr;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_firstCapacity;
    std::size_t m_mostCapacity;
    std::uint64_t m_bufferStart = 0; // the file's offset of m_buffer[0]
    std::size_t m_held = 0;
    std::uint64_t m_filePosition = 0;
    std::uint64_t m_offset = 0;
    std::shared_ptr<const CaptureSection> m_section;
    bool m_bigEndian = false; // the section's, read at every field
    CapturePlace m_messagePlace;
    CaptureCounts m_counts;
    std::vector<std::uint32_t> m_local;
    // The IP identifications of the last Zarvo datagrams seen fragmented: their later pieces
    // are counted with them.
    std::vector<std::uint32_t> m_fragmented;
    // The time of the last packet block with a time in this section: a simple block's.
    std::int64_t m_untimedMicros = 0;
    std::size_t m_passLimit = 0;
    std::string m_error;
};

} // namespace pelko_log
