/*
 * Walks a pcap or pcapng file and gives its UDP messages one by one as log records. Open
 * recognises the format and sets up the current section; Next then calls ReadPcapRecord or
 * ReadBlock at m_offset until TakePacket accepts a packet. Bytes lies under them all: one buffer
 * over the file whose views last only until the next call. m_offset moves only past whole records
 * and blocks, so a reading that met the end can be tried again once the file has grown. Sections
 * are shared, and replaced rather than changed once reading has begun, which lets Resume start at
 * a kept place.
 */
#include "log/CaptureReader.h"

#include "log/PacketDecoder.h"
#include "platform/Files.h"
#include "platform/Thousands.h"
#include "transport/Protocol.h"

#include <algorithm>
#include <cstring>

namespace pelko_log {

namespace {

// The buffer starts small (a short file is read at once) and grows on each read up to large
// sequential reads.
constexpr std::size_t kFirstBufferBytes = std::size_t{256} << 10;
constexpr std::size_t kBufferBytes = std::size_t{4} << 20;
// What is read of a packet to take it apart: the largest UDP datagram and headers to spare.
// Bytes beyond are passed over.
constexpr std::size_t kPacketBytes = 128 * 1024;
// A record or block longer than this is no packet: the file is broken there.
constexpr std::uint64_t kLongestRecord = std::uint64_t{256} << 20;
// A pcapng section describes at most this many interfaces.
constexpr std::size_t kMostInterfaces = 1024;
constexpr std::size_t kFragmentsRemembered = 16;

constexpr std::uint32_t kPcapMicros = 0xA1B2C3D4;
constexpr std::uint32_t kPcapNanos = 0xA1B23C4D;
// Its bytes read the same both ways round, so a section header is recognised before its byte order
// is known.
constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint32_t kInterfaceBlock = 1;
constexpr std::uint32_t kOldPacketBlock = 2;
constexpr std::uint32_t kSimplePacketBlock = 3;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::uint16_t kOptionTimeResolution = 9;
constexpr std::uint16_t kOptionTimeOffset = 14;

std::uint32_t Swap32(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

std::uint32_t Le32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// 128 bits hold any product of a tick count and a million.
__extension__ typedef unsigned __int128 Wide;

// Ticks of a clock since 1970 in microseconds.
std::int64_t Micros(std::uint64_t ticks, std::uint64_t perSecond, std::int64_t offsetSeconds) {
    // Microseconds and nanoseconds, nearly every capture's, without a wide division.
    if (perSecond == 1'000'000 || perSecond == 1'000'000'000) {
        // Nanoseconds are cut, not rounded: 1999 become 1 microsecond. The limit of INT64_MAX / 2
        // leaves room for the offset, which ReadInterface keeps within 2^40 seconds, about 1.1e18
        // microseconds.
        const std::uint64_t micros = perSecond == 1'000'000 ? ticks : ticks / 1000;
        return static_cast<std::int64_t>(
                   std::min<std::uint64_t>(micros, static_cast<std::uint64_t>(INT64_MAX / 2))) +
               offsetSeconds * 1'000'000;
    }
    // Whole seconds and the rest are scaled apart, the rest multiplied before it is divided: 1536
    // ticks at 1024 a second are 1,000,000 + 512 * 1,000,000 / 1024 = 1,500,000.
    const Wide micros = static_cast<Wide>(ticks / perSecond) * 1'000'000u +
                        static_cast<Wide>(ticks % perSecond) * 1'000'000u / perSecond;
    const auto clamped =
        static_cast<std::int64_t>(std::min<Wide>(micros, static_cast<Wide>(INT64_MAX / 2)));
    return clamped + offsetSeconds * 1'000'000;
}

// Pelko writes classic pcap of raw IPv4 (raw IP where IPv6 is saved too), microseconds,
// little-endian, version 2.4, UTC, 65535 bytes a packet.
bool IsPelkoHeader(std::span<const std::uint8_t> header) {
    // Builds the header Pelko would give a file of this link type and compares all 24 bytes; the
    // caller has made sure that many are there.
    const std::vector<std::uint8_t> own = CaptureFileHeader(Le32(header.data() + 20));
    const std::uint32_t linkType = Le32(header.data() + 20);
    return (linkType == kLinkTypeIpv4 || linkType == kLinkTypeRaw) &&
           std::equal(own.begin(), own.end(), header.begin());
}

} // namespace

CaptureCounts& CaptureCounts::operator+=(const CaptureCounts& other) {
    packets += other.packets;
    messages += other.messages;
    partial += other.partial;
    ipv6 += other.ipv6;
    discovery += other.discovery;
    fragments += other.fragments;
    otherLinks += other.otherLinks;
    return *this;
}

CaptureReader::CaptureReader() : m_firstCapacity(kFirstBufferBytes), m_mostCapacity(kBufferBytes) {}

// The file belongs to the reader from Open on, even when Open refuses its content.
CaptureReader::~CaptureReader() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

bool CaptureReader::Refuse(std::string reason) {
    m_error = std::move(reason);
    return false;
}

CaptureReader::Step CaptureReader::Fail(std::string reason) {
    m_error = std::move(reason);
    return Step::Broken;
}

// To be called before Open: the list is copied into the section when the header is read, and
// IsLocal looks only there.
void CaptureReader::SetLocalAddresses(std::vector<std::uint32_t> addresses) {
    m_local = std::move(addresses);
}

void CaptureReader::SetBufferSizes(std::size_t first, std::size_t most) {
    m_firstCapacity = std::max<std::size_t>(first, 64);
    m_mostCapacity = std::max(most, m_firstCapacity);
}

bool CaptureReader::Open(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return Refuse("it is a folder, not a file");
    }
    std::FILE* file = OpenFile(path, FileOpen::Read, error);
    if (file == nullptr) {
        return Refuse(error.message());
    }
    return Open(file);
}

bool CaptureReader::Open(std::FILE* file) {
    m_file = file;
    // 28 bytes hold the whole pcap header (24) and the smallest pcapng section header (28). A file
    // may be shorter, so each branch checks what it got.
    const std::span<const std::uint8_t> start = Bytes(0, 28);
    if (start.empty()) {
        return Refuse(std::ferror(m_file) != 0 ? "it cannot be read" : "it is empty");
    }
    if (start.size() >= 4) {
        const std::uint32_t magic = Le32(start.data());
        if (magic == kPcapMicros || magic == kPcapNanos || Swap32(magic) == kPcapMicros ||
            Swap32(magic) == kPcapNanos) {
            return ReadPcapHeader(start);
        }
        if (magic == kSectionHeader) {
            if (start.size() < 28) {
                return Refuse("it ends within its first block");
            }
            // The mark lies at byte 8. Little-endian is tried first; what matches neither way is
            // refused. The length is turned here, as m_bigEndian is not set until
            // ReadSectionHeader.
            const bool big = Le32(start.data() + 8) != kByteOrderMagic;
            if (big && Swap32(Le32(start.data() + 8)) != kByteOrderMagic) {
                return Refuse("its section header has no byte-order mark");
            }
            const std::uint32_t length =
                big ? Swap32(Le32(start.data() + 4)) : Le32(start.data() + 4);
            return ReadSectionHeader(0, length);
        }
    }
    return Refuse("it is not a capture file (pcap or pcapng): it begins with " +
                  HexBytes(start.first(std::min<std::size_t>(start.size(), 8))));
}

bool CaptureReader::ReadPcapHeader(std::span<const std::uint8_t> header) {
    if (header.size() < kFileHeaderSize) {
        return Refuse("it ends within its header");
    }
    auto section = std::make_shared<CaptureSection>();
    const std::uint32_t magic = Le32(header.data());
    // The magic was read little-endian, so a file whose magic needs swapping is big-endian: bytes
    // A1 B2 C3 D4 read as 0xD4C3B2A1.
    section->bigEndian = magic != kPcapMicros && magic != kPcapNanos;
    section->localAddresses = m_local;
    // Set before the fields are read, since U16 and U32 turn bytes by it. m_section shares this
    // object, so the interface and the pelko flag added below reach it.
    SetSection(section);
    const bool nanos = (section->bigEndian ? Swap32(magic) : magic) == kPcapNanos;
    const std::uint16_t major = U16(header.data() + 4);
    if (major != 2) {
        return Refuse("it is pcap version " + std::to_string(major) + ", which Pelko cannot read");
    }
    CaptureSection::Interface link;
    link.linkType = U32(header.data() + 20) & 0xFFFF;
    link.ticksPerSecond = nanos ? 1'000'000'000 : 1'000'000;
    if (!IsKnownLinkType(link.linkType)) {
        return Refuse("its packets are of link type " + std::to_string(link.linkType) +
                      ", which Pelko cannot take apart");
    }
    section->interfaces.push_back(link);
    section->pelko = IsPelkoHeader(header);
    m_offset = kFileHeaderSize;
    return true;
}

// Used for the first section by Open and for later ones by ReadBlock. The length comes already in
// the right byte order; the section starts without interfaces, and its options are skipped unread.
bool CaptureReader::ReadSectionHeader(std::uint64_t at, std::uint32_t length) {
    const std::span<const std::uint8_t> block = Bytes(at, 28);
    if (block.size() < 28) {
        return Refuse("it ends within a section header");
    }
    auto section = std::make_shared<CaptureSection>();
    section->pcapng = true;
    section->bigEndian = Le32(block.data() + 8) != kByteOrderMagic;
    // A later section keeps the addresses the reading was resumed with.
    section->localAddresses = m_section ? m_section->localAddresses : m_local;
    SetSection(section);
    // Another section's times may be of another capture altogether.
    m_untimedMicros = 0;
    if (U16(block.data() + 12) != 1) {
        return Refuse("it is pcapng version " + std::to_string(U16(block.data() + 12)) +
                      ", which Pelko cannot read");
    }
    // 28 is the block without options: type, length, mark, version, section length and the length
    // again.
    if (length < 28 || length % 4 != 0 || length > kLongestRecord) {
        return Refuse("its section header at byte " + GroupedThousands(at) + " says it is " +
                      GroupedThousands(length) + " bytes long");
    }
    m_offset = at + length;
    return true;
}

// Needs no reading from the file's start: the place brings its section, with byte order and
// interfaces, and the time simple blocks take there. The buffer is kept; Bytes seeks if the offset
// lies outside it.
void CaptureReader::Resume(const CapturePlace& place) {
    m_offset = place.offset;
    SetSection(place.section);
    m_untimedMicros = place.untimedMicros;
    m_error.clear();
}

std::uint32_t CaptureReader::U32(const std::uint8_t* at) const {
    const std::uint32_t value = Le32(at);
    return m_bigEndian ? Swap32(value) : value;
}

std::uint16_t CaptureReader::U16(const std::uint8_t* at) const {
    const auto value = static_cast<std::uint16_t>(at[0] | at[1] << 8);
    return m_bigEndian ? static_cast<std::uint16_t>(value >> 8 | value << 8) : value;
}

void CaptureReader::SetSection(std::shared_ptr<const CaptureSection> section) {
    m_section = std::move(section);
    m_bigEndian = m_section && m_section->bigEndian;
}

// Gives the bytes at a file offset, fewer than size only where the file ends or cannot be read.
// The view points into m_buffer and holds until the next call, which may move or replace the
// bytes, so callers copy the values they need first.
std::span<const std::uint8_t> CaptureReader::Bytes(std::uint64_t at, std::size_t size) {
    const std::uint64_t heldEnd = m_bufferStart + m_held;
    if (at >= m_bufferStart && at + size <= heldEnd) {
        return {m_buffer.get() + (at - m_bufferStart), size};
    }
    if (at >= m_bufferStart && at <= heldEnd) {
        // What is held from `at` on goes to the front, and the rest is read after it.
        const auto keep = static_cast<std::size_t>(heldEnd - at);
        if (keep > 0) {
            // memmove, as the two ranges can overlap. With bytes 0 to 99 held, asking for 20 at 90
            // keeps ten and reads on from 100.
            std::memmove(m_buffer.get(), m_buffer.get() + (at - m_bufferStart), keep);
        }
        m_held = keep;
    } else {
        m_held = 0;
    }
    m_bufferStart = at;
    if (m_capacity < m_mostCapacity || m_capacity < size) {
        // Grown before each read, up to its most, and at once to what is asked for; what is
        // held moves along.
        const std::size_t capacity = std::max(
            m_capacity == 0 ? m_firstCapacity : std::min(m_capacity * 2, m_mostCapacity), size);
        // Left unfilled, as the copy and the read fill it. With the usual sizes it goes 256 KiB,
        // 512 KiB, 1, 2 and 4 MiB, and stays there unless more is asked for.
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        if (m_held > 0) {
            std::memcpy(grown.get(), m_buffer.get(), m_held);
        }
        m_buffer = std::move(grown);
        m_capacity = capacity;
    }
    const std::uint64_t readFrom = m_bufferStart + m_held;
    // Reading straight on needs no seek. All ones marks the position as unknown and matches no
    // offset asked for, so the next read seeks.
    if (m_filePosition != readFrom) {
        if (!SeekFile(m_file, readFrom)) {
            m_filePosition = ~std::uint64_t{0};
            return {m_buffer.get(), std::min(size, m_held)};
        }
        m_filePosition = readFrom;
    }
    const std::size_t got = std::fread(m_buffer.get() + m_held, 1, m_capacity - m_held, m_file);
    m_held += got;
    m_filePosition += got;
    if (m_held < m_capacity) {
        // At the end: a later read seeks again, which both C libraries take as leaving the end
        // behind, and reads what another program wrote meanwhile.
        std::clearerr(m_file);
        m_filePosition = ~std::uint64_t{0};
    }
    return {m_buffer.get(), std::min(size, m_held)};
}

CaptureReader::Step CaptureReader::Next(LogRecord& record) {
    if (!m_section) {
        return Fail(m_error.empty() ? "the file is not open" : m_error);
    }
    // Passed leaves m_offset behind the last packet passed over, so the next call goes on from
    // there. A limit of 0 reads without such stops.
    for (std::size_t passed = 0;; ++passed) {
        if (m_passLimit != 0 && passed == m_passLimit) {
            return Step::Passed;
        }
        const std::uint64_t start = m_offset;
        // Taken before the step, which may change it: a Resume at this message needs the time as
        // it was before its block.
        const std::int64_t untimed = m_untimedMicros;
        const Step step = m_section->pcapng ? ReadBlock(record) : ReadPcapRecord(record);
        if (step == Step::Message) {
            // The section's pointer is copied only when it changed: most messages share it.
            m_messagePlace.offset = start;
            m_messagePlace.untimedMicros = untimed;
            if (m_messagePlace.section != m_section) {
                m_messagePlace.section = m_section;
            }
            ++m_counts.messages;
            return step;
        }
        // A step that moved on passed over a packet or block without a message.
        if (m_offset == start) {
            // Nothing was consumed, so End, CutOff and Broken mean what they say here, and a later
            // call tries the same offset again.
            return step;
        }
    }
}

CaptureReader::Step CaptureReader::ReadPcapRecord(LogRecord& record) {
    const std::span<const std::uint8_t> header = Bytes(m_offset, kRecordHeaderSize);
    if (header.size() < kRecordHeaderSize) {
        return header.empty() ? Step::End : Step::CutOff;
    }
    // Copied out at once: the calls of Bytes below can move the buffer under header.
    const std::uint32_t seconds = U32(header.data());
    const std::uint32_t fraction = U32(header.data() + 4);
    const std::uint32_t captured = U32(header.data() + 8);
    const std::uint32_t original = U32(header.data() + 12);
    if (captured > kLongestRecord) {
        return Fail("the record at byte " + GroupedThousands(m_offset) + " claims " +
                    GroupedThousands(captured) + " bytes, more than any packet");
    }
    const CaptureSection::Interface& link = m_section->interfaces.front();
    const std::uint64_t dataAt = m_offset + kRecordHeaderSize;
    // The record's last byte first: a packet longer than what is taken apart must be whole too.
    if (captured > kPacketBytes && Bytes(dataAt + captured - 1, 1).empty()) {
        return Step::CutOff;
    }
    const std::size_t taken = std::min<std::size_t>(captured, kPacketBytes);
    const std::span<const std::uint8_t> packet = Bytes(dataAt, taken);
    if (packet.size() < taken) {
        return Step::CutOff;
    }
    // Seconds and fraction become one tick count: 2 seconds and 500,000 at a million a second are
    // 2,500,000 ticks. A fraction of a second or more simply carries over.
    const std::int64_t time =
        Micros(static_cast<std::uint64_t>(seconds) * link.ticksPerSecond + fraction,
               link.ticksPerSecond, 0);
    m_offset = dataAt + captured;
    ++m_counts.packets;
    // End here only means the packet held no message: Next reads on.
    return TakePacket(link, time, packet, original, record) ? Step::Message : Step::End;
}

// A block begins with its type and length and ends with the length again, so 12 bytes is the
// least. Steps that pass over a block return End after moving m_offset, which Next takes as a
// reason to read on.
CaptureReader::Step CaptureReader::ReadBlock(LogRecord& record) {
    const std::span<const std::uint8_t> head = Bytes(m_offset, 12);
    if (head.size() < 12) {
        return head.empty() ? Step::End : Step::CutOff;
    }
    const std::uint32_t type = U32(head.data());
    if (type == kSectionHeader) {
        // A new section: its own byte order, no interfaces yet.
        const std::span<const std::uint8_t> start = Bytes(m_offset, 28);
        if (start.size() < 28) {
            return Step::CutOff;
        }
        // Read without U32, which would still turn by the section before.
        const std::uint32_t mark = Le32(start.data() + 8);
        if (mark != kByteOrderMagic && Swap32(mark) != kByteOrderMagic) {
            return Fail("the section header at byte " + GroupedThousands(m_offset) +
                        " has no byte-order mark");
        }
        const std::uint32_t length =
            mark == kByteOrderMagic ? Le32(start.data() + 4) : Swap32(Le32(start.data() + 4));
        return ReadSectionHeader(m_offset, length) ? Step::End : Step::Broken;
    }
    const std::uint32_t length = U32(head.data() + 4);
    if (length < 12 || length % 4 != 0 || length > kLongestRecord) {
        return Fail("the block at byte " + GroupedThousands(m_offset) + " says it is " +
                    GroupedThousands(length) + " bytes long");
    }
    // The last four bytes first: having them shows that the whole block is there, and comparing
    // them with the length at the head keeps the reading from going on at a wrong place.
    const std::span<const std::uint8_t> tail = Bytes(m_offset + length - 4, 4);
    if (tail.size() < 4) {
        return Step::CutOff;
    }
    if (U32(tail.data()) != length) {
        return Fail("the block at byte " + GroupedThousands(m_offset) + " says it is " +
                    GroupedThousands(length) + " bytes long, but its end says " +
                    GroupedThousands(U32(tail.data())));
    }
    const std::uint64_t blockAt = m_offset;
    const std::size_t taken = std::min<std::size_t>(length, kPacketBytes + 64);
    const std::span<const std::uint8_t> block = Bytes(blockAt, taken);
    if (block.size() < taken) {
        return Step::CutOff;
    }
    if (type == kInterfaceBlock) {
        if (!ReadInterface(block)) {
            return Step::Broken;
        }
        m_offset = blockAt + length;
        return Step::End;
    }
    if (type != kEnhancedPacketBlock && type != kSimplePacketBlock && type != kOldPacketBlock) {
        m_offset = blockAt + length; // statistics, name resolution, comments, custom blocks
        return Step::End;
    }
    std::uint32_t interface = 0;
    std::uint64_t ticks = 0;
    std::uint32_t captured = 0;
    std::uint32_t original = 0;
    std::size_t dataAt = 0;
    if (type == kSimplePacketBlock) {
        if (length < 16) {
            return Fail("the packet block at byte " + GroupedThousands(blockAt) + " is too short");
        }
        if (m_section->interfaces.empty()) {
            return Fail("the packet block at byte " + GroupedThousands(blockAt) +
                        " names interface 0, which its section does not describe");
        }
        // The packet, as long as the interface's snapshot length keeps; the rest is padding.
        const std::uint32_t snap = m_section->interfaces.front().snapLength;
        original = U32(block.data() + 8);
        // Original 61, no snapshot length and a block of 80 give the least of 61, 64 and 61: 61
        // bytes, then 3 of padding.
        captured = std::min<std::uint32_t>({original, length - 16, snap != 0 ? snap : original});
        dataAt = 12;
    } else {
        // 32 is 28 bytes before the data and 4 after it; the test also keeps length - 32 below
        // from wrapping.
        if (length < 32) {
            return Fail("the packet block at byte " + GroupedThousands(blockAt) + " is too short");
        }
        // The old block's interface number has 16 bits; a drop count fills the other two bytes.
        interface = type == kOldPacketBlock ? U16(block.data() + 8) : U32(block.data() + 8);
        // The time's high half comes first in either byte order.
        ticks = static_cast<std::uint64_t>(U32(block.data() + 12)) << 32 | U32(block.data() + 16);
        captured = U32(block.data() + 20);
        original = U32(block.data() + 24);
        dataAt = 28;
        if (captured > length - 32) {
            return Fail("the packet block at byte " + GroupedThousands(blockAt) + " holds " +
                        GroupedThousands(length - 32) + " bytes but says it holds " +
                        GroupedThousands(captured));
        }
    }
    if (interface >= m_section->interfaces.size()) {
        return Fail("the packet block at byte " + GroupedThousands(blockAt) + " names interface " +
                    GroupedThousands(interface) + ", which its section does not describe");
    }
    const CaptureSection::Interface link = m_section->interfaces[interface];
    // From here the block counts as read, whatever TakePacket makes of it; the failures above
    // leave m_offset at its start.
    m_offset = blockAt + length;
    ++m_counts.packets;
    const std::span<const std::uint8_t> packet = block.subspan(
        dataAt, std::min<std::size_t>({captured, kPacketBytes, block.size() - dataAt}));
    // A simple block has no time: it takes that of the timed block before it in its section, as
    // its own interface counted it, so that every reading from any place gives it alike.
    std::int64_t time = m_untimedMicros;
    if (type != kSimplePacketBlock) {
        time = Micros(ticks, link.ticksPerSecond, link.offsetSeconds);
        m_untimedMicros = time;
    }
    return TakePacket(link, time, packet, original, record) ? Step::Message : Step::End;
}

bool CaptureReader::ReadInterface(std::span<const std::uint8_t> block) {
    if (block.size() < 20) {
        Fail("an interface description is too short");
        return false;
    }
    if (m_section->interfaces.size() >= kMostInterfaces) {
        Fail("a section describes more than " + GroupedThousands(kMostInterfaces) + " interfaces");
        return false;
    }
    CaptureSection::Interface link;
    link.linkType = U16(block.data() + 8);
    link.snapLength = U32(block.data() + 12);
    std::size_t at = 16;
    const std::size_t end = block.size() - 4;
    while (at + 4 <= end) {
        const std::uint16_t code = U16(block.data() + at);
        const std::uint16_t size = U16(block.data() + at + 2);
        // The end mark or an option that would run past the block stops the loop; what was read so
        // far stands.
        if (code == 0 || at + 4 + size > end) {
            break;
        }
        const std::uint8_t* value = block.data() + at + 4;
        if (code == kOptionTimeResolution && size >= 1) {
            // The top bit chooses the base, the other seven the exponent: 9 is 10^9 ticks a
            // second, 0x8A is 2^10 = 1024. 2^63 and 10^19 are the largest such powers 64 bits
            // hold.
            const int exponent = value[0] & 0x7F;
            const bool binary = (value[0] & 0x80) != 0;
            if ((binary && exponent > 63) || (!binary && exponent > 19)) {
                Fail("an interface counts time in units Pelko cannot read (resolution " +
                     std::to_string(value[0]) + ")");
                return false;
            }
            std::uint64_t perSecond = 1;
            for (int i = 0; i < exponent; ++i) {
                perSecond *= binary ? 2 : 10;
            }
            link.ticksPerSecond = perSecond;
        } else if (code == kOptionTimeOffset && size >= 8) {
            // U32 turns each half by itself; big-endian files have the high half first, so the
            // halves are swapped as well. An offset of 1 there reads as 1 << 32 and is turned back
            // to 1.
            const std::uint64_t offset = static_cast<std::uint64_t>(U32(value)) |
                                         static_cast<std::uint64_t>(U32(value + 4)) << 32;
            const auto seconds = static_cast<std::int64_t>(
                m_section->bigEndian ? (offset << 32 | offset >> 32) : offset);
            // Beyond a few centuries either way it is no clock's offset.
            link.offsetSeconds =
                std::clamp<std::int64_t>(seconds, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
        }
        // Options are padded to four bytes: one with a 1-byte value takes 4 + 4 = 8.
        at += 4 + (static_cast<std::size_t>(size) + 3) / 4 * 4;
    }
    // A copy, because places already given out share the old section, perhaps with a reader on
    // another thread. They go on seeing the interfaces known at their time.
    auto section = std::make_shared<CaptureSection>(*m_section);
    section->interfaces.push_back(link);
    SetSection(section);
    return true;
}

bool CaptureReader::IsLocal(const std::array<std::uint8_t, 16>& address, bool ipv6) const {
    // The list holds IPv4 addresses only, so IPv6 messages of other programs' captures come out as
    // received.
    if (ipv6) {
        return false;
    }
    const std::uint32_t v4 = Ipv4Of(address);
    const std::vector<std::uint32_t>& local = m_section->localAddresses;
    return std::find(local.begin(), local.end(), v4) != local.end();
}

// Decides whether a packet holds a message and fills record if so; otherwise it only counts what
// it saw. The packet points into the read buffer, so what is kept must be copied before returning.
bool CaptureReader::TakePacket(const CaptureSection::Interface& link, std::int64_t timeMicros,
                               std::span<const std::uint8_t> packet, std::uint32_t originalLength,
                               LogRecord& record) {
    UdpDatagram udp;
    if (!IsKnownLinkType(link.linkType)) {
        ++m_counts.otherLinks;
        return false;
    }
    const PacketKind kind = DecodePacket(link.linkType, packet, udp);
    // A packet also counts as cut when fewer bytes are at hand than its original length. A cut
    // message is still given, with the bytes there are, and counted in partial.
    const bool cut = udp.cut || originalLength > packet.size();
    const bool magic = udp.payload.size() >= 4 && Le32(udp.payload.data()) == FRAME_MAGIC;
    if (kind == PacketKind::Fragment) {
        // The first piece holds the UDP header and then the datagram's start; the others are
        // known by the identification of a first piece that began with the magic.
        const bool first = udp.fragmentOffset == 0;
        // A first piece needs 12 bytes: 8 of UDP header and the 4 of the magic. A later piece
        // counts only if its first one came before and is still remembered. Pieces are not put
        // together, so none becomes a record.
        const bool zarvo =
            first ? udp.payload.size() >= 12 && Le32(udp.payload.data() + 8) == FRAME_MAGIC
                  : std::find(m_fragmented.begin(), m_fragmented.end(), udp.fragmentId) !=
                        m_fragmented.end();
        if (zarvo) {
            ++m_counts.fragments;
            if (first) {
                if (m_fragmented.size() >= kFragmentsRemembered) {
                    m_fragmented.erase(m_fragmented.begin());
                }
                m_fragmented.push_back(udp.fragmentId);
            }
        }
        return false;
    }
    if (kind != PacketKind::Udp) {
        return false;
    }
    bool outgoing = false;
    if (m_section->pelko) {
        // Pelko's own: every datagram is a message, and the sent ones carry its mark (the IPv4
        // identification, or the IPv6 flow label).
        outgoing = udp.ipv6
                       ? packet.size() >= 4 && ((packet[1] & 0x0F) << 16 | packet[2] << 8 |
                                                packet[3]) == kSentIdentification
                       : packet.size() >= 6 && (packet[4] << 8 | packet[5]) == kSentIdentification;
    } else {
        if (!magic) {
            return false;
        }
        // The reply port or a bare 8 bytes marks discovery traffic, which is counted but gives no
        // record.
        if (udp.destinationPort == DISCOVERY_REPLY_PORT || udp.payload.size() == 8) {
            ++m_counts.discovery;
            return false;
        }
        // Only a message from this host to another one is outgoing; between two local addresses it
        // counts as received.
        outgoing = IsLocal(udp.source, udp.ipv6) && !IsLocal(udp.destination, udp.ipv6);
    }
    if (cut) {
        ++m_counts.partial;
    }
    if (udp.ipv6) {
        ++m_counts.ipv6;
    }
    record.timeMicros = timeMicros;
    record.outgoing = outgoing;
    record.ipv6 = udp.ipv6;
    const auto& remote = outgoing ? udp.destination : udp.source;
    const auto& local = outgoing ? udp.source : udp.destination;
    record.remotePort = outgoing ? udp.destinationPort : udp.sourcePort;
    record.localPort = outgoing ? udp.sourcePort : udp.destinationPort;
    if (udp.ipv6) {
        // Both kinds of address are set each time, since callers use one record again and would
        // otherwise keep the last message's.
        record.remoteAddress = 0;
        record.localAddress = 0;
        record.remoteAddress6 = remote;
        record.localAddress6 = local;
    } else {
        record.remoteAddress = Ipv4Of(remote);
        record.localAddress = Ipv4Of(local);
        record.remoteAddress6 = {};
        record.localAddress6 = {};
    }
    // Copied, as the next call of Bytes may overwrite the packet; assign can use the record's
    // memory again.
    record.datagram.assign(udp.payload.begin(), udp.payload.end());
    return true;
}

} // namespace pelko_log
