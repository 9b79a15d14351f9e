// Capture files read back as the log's records: Pelko's own, and those other programs write in
// pcap and pcapng on every link type the reader takes apart, and broken files of every kind.
#include "log/CaptureReader.h"

#include "log/CaptureIndex.h"
#include "log/CaptureWriter.h"
#include "log/PacketDecoder.h"
#include "tests/support/CaptureBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using pelko_log::CaptureReader;
using pelko_log::LogRecord;
using namespace test;

namespace {

constexpr std::uint32_t kDevice = 0x0A000002; // 10.0.0.2
constexpr std::uint32_t kHost = 0x0A000001;   // 10.0.0.1
// Microseconds since 1970, with a part below the second, 123456, in which no digit is zero: a
// fraction dropped or scaled wrongly shows in the comparison.
constexpr std::int64_t kTime = 1765900000123456;
const std::array<std::uint8_t, 16> kDevice6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                               0,    0,    0,    0,    0, 0, 0, 2};
const std::array<std::uint8_t, 16> kHost6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                             0,    0,    0,    0,    0, 0, 0, 1};

// The initial values are those of a failure: if the file does not open, no message is read and
// last stays Broken. Look at opened before taking last for something the reader said.
struct Reading {
    std::vector<LogRecord> records;
    CaptureReader::Step last = CaptureReader::Step::Broken;
    std::string error;
    bool opened = false;
    pelko_log::CaptureCounts counts;
};

class CaptureReaderTest : public ::testing::Test {
protected:
    TempFolder m_folder{"pelko-capture-reader-"};
    int m_files = 0;

    fs::path Write(const Bytes& bytes) {
        // The names carry no extension, so the reader has only the bytes to tell pcap from pcapng
        // by.
        const fs::path path = m_folder.Path() / ("capture" + std::to_string(m_files++));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The local addresses are set before the file is opened and decide which messages count as
    // sent. Left empty, they mark none, and a direction can then come only from the file itself.
    // Error and counts are taken in either case, so a refused file still says why.
    Reading Read(const fs::path& path, std::vector<std::uint32_t> local = {}) {
        Reading reading;
        CaptureReader reader;
        reader.SetLocalAddresses(std::move(local));
        reading.opened = reader.Open(path);
        if (reading.opened) {
            LogRecord record;
            // Whatever is not a message ends the loop and stays in last. That would include
            // Passed, but no pass limit is set here.
            while ((reading.last = reader.Next(record)) == CaptureReader::Step::Message) {
                reading.records.push_back(record);
            }
        }
        reading.error = reader.Error();
        reading.counts = reader.Counts();
        return reading;
    }
    // Each call writes a file of its own, so readings of different bytes in one test do not
    // disturb each other.
    Reading Read(const Bytes& bytes, std::vector<std::uint32_t> local = {}) {
        return Read(Write(bytes), std::move(local));
    }
};

std::string TextOf(const LogRecord& record) {
    // The text of a terminal datagram starts after 12 bytes. A shorter one, such as the 8 bytes
    // without the magic written below, gives an empty text instead of a range that starts past its
    // end.
    return record.datagram.size() < 12
               ? std::string()
               : std::string(record.datagram.begin() + 12, record.datagram.end());
}

// What a row expects of the messages read: their texts, in order.
std::vector<std::string> Texts(const Reading& reading) {
    std::vector<std::string> texts;
    for (const LogRecord& record : reading.records) {
        texts.push_back(TextOf(record));
    }
    return texts;
}

// Every message of a capture, each with the place a reading resumes from to give it again.
bool ReadWithPlaces(const fs::path& path, std::vector<pelko_log::CapturePlace>& places,
                    std::vector<LogRecord>& records) {
    CaptureReader reader;
    if (!reader.Open(path)) {
        return false;
    }
    LogRecord record;
    while (reader.Next(record) == CaptureReader::Step::Message) {
        // The place must be asked for before the next call of Next, which moves it on. Places and
        // records grow together, so places[i] leads back to records[i].
        places.push_back(reader.MessagePlace());
        records.push_back(record);
    }
    // True says only that the file opened: a reading that broke off halfway returns it too.
    // Callers therefore check how many messages they got, or their times.
    return true;
}

TEST_F(CaptureReaderTest, PelkosOwnCaptureComesBackRecordForRecordWithItsDirection) {
    const fs::path path = m_folder.Path() / "own.pcap";
    std::vector<LogRecord> written;
    {
        pelko_log::CaptureWriter writer;
        ASSERT_TRUE(writer.Open(path));
        for (int i = 0; i < 300; ++i) {
            LogRecord record;
            record.timeMicros = kTime + i * 1000;
            record.remoteAddress = kDevice + static_cast<std::uint32_t>(i % 3);
            record.remotePort = 3860;
            // Every second message has no local address. It must come back as 0, not as some
            // address filled in on the way.
            record.localAddress = i % 2 == 0 ? kHost : 0;
            record.localPort = 3863;
            // The reading below is given no local addresses, so this mark can come back only from
            // what the writer put into the file.
            record.outgoing = i % 5 == 0;
            // Pelko logs every datagram, even one without the magic.
            record.datagram = i % 7 == 0 ? Bytes{'n', 'o', ' ', 'm', 'a', 'g', 'i', 'c'}
                                         : Terminal("line " + std::to_string(i));
            ASSERT_TRUE(writer.Append(record));
            written.push_back(record);
        }
        // The writer goes out of scope right after this, before the file is read back.
        ASSERT_TRUE(writer.Flush(false));
    }
    const Reading reading = Read(path);
    ASSERT_TRUE(reading.opened) << reading.error;
    EXPECT_EQ(reading.last, CaptureReader::Step::End);
    EXPECT_EQ(reading.records, written);
}

TEST_F(CaptureReaderTest, PelkosSaveOfIpv6MessagesIsRawIpAndComesBackWithItsDirection) {
    std::vector<LogRecord> written(3);
    for (std::size_t i = 0; i < written.size(); ++i) {
        LogRecord& record = written[i];
        record.timeMicros = kTime + static_cast<std::int64_t>(i);
        record.remotePort = 3860;
        record.localPort = 3863;
        record.outgoing = i == 1;
        record.datagram = Terminal("v" + std::to_string(i));
        // The last message is IPv4 in the same file. Raw IP allows that, since each packet's first
        // four bits give its IP version; a link type for one version alone could not hold all
        // three.
        if (i == 2) {
            record.remoteAddress = kDevice;
            record.localAddress = kHost;
        } else {
            record.ipv6 = true;
            record.remoteAddress6 = kDevice6;
            record.localAddress6 = kHost6;
        }
    }
    // The file is put together in memory from the header and the appended records, without
    // CaptureWriter, so the format is tested apart from writing to disk.
    Bytes file = pelko_log::CaptureFileHeader(pelko_log::kLinkTypeRaw);
    for (const LogRecord& record : written) {
        pelko_log::AppendRecord(file, record);
    }
    const Reading reading = Read(file);
    ASSERT_TRUE(reading.opened) << reading.error;
    EXPECT_EQ(reading.records, written);
}

TEST_F(CaptureReaderTest, ReadsEveryFormatAndLinkTypeOfOtherPrograms) {
    const Bytes hello = Terminal("hello");
    const Bytes v4 = UdpV4(kDevice, 3860, kHost, 3863, hello);
    const Bytes v6 = UdpV6(kDevice6, 3860, kHost6, 3863, hello);
    struct Row {
        const char* name;
        Bytes file;
        std::int64_t time;
        bool ipv6;
    };
    // The rows wrap the same message in different ways, so apart from time and IP version one set
    // of checks serves them all. The binary resolution counts in steps of 1/2^20 second, in which
    // 123,456 microseconds are no whole number: that row uses whole seconds, and expects
    // 1765900000000000.
    const Row rows[] = {
        {"pcap raw IPv4", Pcap(228, {{kTime, v4}}), kTime, false},
        {"pcap big-endian", Pcap(228, {{kTime, v4}}, true), kTime, false},
        {"pcap nanoseconds", Pcap(228, {{kTime, v4}}, false, true), kTime, false},
        {"pcap nanoseconds big-endian", Pcap(228, {{kTime, v4}}, true, true), kTime, false},
        {"pcap Ethernet", Pcap(1, {{kTime, Ethernet(v4)}}), kTime, false},
        {"pcap Ethernet 802.1Q", Pcap(1, {{kTime, Ethernet(v4, false, 1)}}), kTime, false},
        {"pcap Ethernet QinQ", Pcap(1, {{kTime, Ethernet(v4, false, 2)}}), kTime, false},
        {"pcap Ethernet IPv6", Pcap(1, {{kTime, Ethernet(v6, true)}}), kTime, true},
        {"pcap Linux cooked", Pcap(113, {{kTime, LinuxCooked(v4)}}), kTime, false},
        {"pcap Linux cooked 802.1Q", Pcap(113, {{kTime, LinuxCooked(v4, false, true)}}), kTime,
         false},
        {"pcap Linux cooked v2 IPv6", Pcap(276, {{kTime, LinuxCooked2(v6, true)}}), kTime, true},
        {"pcap BSD null", Pcap(0, {{kTime, Loopback(v4, 2, false)}}), kTime, false},
        {"pcap BSD null IPv6", Pcap(0, {{kTime, Loopback(v6, 30, false)}}), kTime, true},
        {"pcap BSD loop", Pcap(108, {{kTime, Loopback(v4, 2, true)}}), kTime, false},
        {"pcap raw", Pcap(101, {{kTime, v6}}), kTime, true},
        {"pcap raw IPv6", Pcap(229, {{kTime, v6}}), kTime, true},
        {"pcap IPv6 hop-by-hop",
         Pcap(229, {{kTime, UdpV6(kDevice6, 3860, kHost6, 3863, hello, true)}}), kTime, true},
        {"pcapng", Pcapng().Interface(1).Enhanced(0, kTime, Ethernet(v4)).Done(), kTime, false},
        {"pcapng big-endian", Pcapng(true).Interface(1).Enhanced(0, kTime, Ethernet(v4)).Done(),
         kTime, false},
        {"pcapng nanoseconds", Pcapng().Interface(228, 9).Enhanced(0, kTime * 1000, v4).Done(),
         kTime, false},
        {"pcapng binary resolution",
         Pcapng().Interface(228, 0x80 | 20).Enhanced(0, (kTime / 1000000) << 20, v4).Done(),
         kTime / 1000000 * 1000000, false},
        {"pcapng second interface",
         Pcapng().Interface(1).Interface(113).Enhanced(1, kTime, LinuxCooked(v4)).Done(), kTime,
         false},
        {"pcapng unknown blocks passed over",
         Pcapng()
             .Block(0x0BAD, [](ByteWriter& b) { b.U32(1).U32(2).U32(3); })
             .Interface(228)
             .Block(5, [](ByteWriter& b) { b.U32(0).U32(0).U32(0); })
             .Enhanced(0, kTime, v4)
             .Done(),
         kTime, false},
        {"pcapng two sections, both of other hosts",
         [&] {
             // The first section is big-endian with an Ethernet interface, the second
             // little-endian with a raw one. Byte order and interface numbers begin anew with each
             // section, so interface 0 of the packet must mean the raw one; taken as Ethernet, its
             // IP header would be read as a frame.
             Bytes file = Pcapng(true).Interface(1).Done();
             const Bytes second = Pcapng().Interface(228).Enhanced(0, kTime, v4).Done();
             file.insert(file.end(), second.begin(), second.end());
             return file;
         }(),
         kTime, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Reading reading = Read(row.file);
        ASSERT_TRUE(reading.opened) << reading.error;
        EXPECT_EQ(reading.last, CaptureReader::Step::End) << reading.error;
        // Fatal, because records[0] is used next.
        ASSERT_EQ(reading.records.size(), 1u);
        const LogRecord& record = reading.records[0];
        EXPECT_EQ(record.datagram, hello);
        EXPECT_EQ(record.timeMicros, row.time);
        EXPECT_EQ(record.ipv6, row.ipv6);
        EXPECT_EQ(record.remotePort, 3860);
        EXPECT_EQ(record.localPort, 3863);
        // No local addresses were given, so nothing here may count as sent.
        EXPECT_FALSE(record.outgoing);
        if (row.ipv6) {
            EXPECT_EQ(record.remoteAddress6, kDevice6);
            EXPECT_EQ(record.localAddress6, kHost6);
        } else {
            EXPECT_EQ(record.remoteAddress, kDevice);
            EXPECT_EQ(record.localAddress, kHost);
        }
    }
}

TEST_F(CaptureReaderTest, TakesZarvoTerminalDatagramsOnAnyPortAndCountsTheRest) {
    const Bytes discoveryRequest = {0xD0, 0xCA, 0xAD, 0xAB, 1, 0, 0, 0};
    // The reply is built just as a message is. Apart from its text it differs from the first
    // message in its destination, port 3861, from which the discovery request was sent.
    Bytes reply = Terminal("device reply fields");
    // Flags 0x2000 mean that more fragments follow and that this one is at offset 0, so it alone
    // carries the UDP header and the start of the datagram. The number 77 ties the pieces
    // together.
    const Bytes fragmentFirst =
        Ipv4(kDevice, kHost, Udp(4000, 5000, Terminal(std::string(40, 'x'))), 0x2000, 77);
    // Offsets count in units of 8 bytes, so 0x0006 is byte 48, with no more to follow. This piece
    // has no UDP header: only the number 77, seen on the first piece, tells whose it is.
    const Bytes fragmentRest = Ipv4(kDevice, kHost, Bytes(24, 'y'), 0x0006, 77);
    // Number 78 has no first piece in the file, so nothing shows that it belongs to a terminal
    // datagram, and it must not be counted as a fragment of one.
    const Bytes otherFragment = Ipv4(kDevice, kHost, Bytes(24, 'z'), 0x0006, 78);
    const Bytes file =
        Pcap(228, {
                      {kTime, UdpV4(kDevice, 3860, kHost, 3863, Terminal("one"))},
                      {kTime + 1, UdpV4(kDevice, 53, kHost, 4444, Bytes{'d', 'n', 's', '!', 0})},
                      {kTime + 2, UdpV4(kHost, 3861, 0xFFFFFFFF, 3860, discoveryRequest)},
                      {kTime + 3, UdpV4(kDevice, 3860, kHost, 3861, reply)},
                      {kTime + 4, Ipv4(kDevice, kHost, Bytes(20, 0), 0x4000, 1, 6)}, // TCP
                      {kTime + 5, fragmentFirst},
                      {kTime + 6, fragmentRest},
                      {kTime + 7, otherFragment},
                      {kTime + 8, UdpV4(kHost, 40000, kDevice, 9999, Terminal("two"))},
                  });
    // This host is named here, which is what makes the last packet a sent one. Neither of its
    // ports, 40000 and 9999, is one that the other messages use.
    const Reading reading = Read(file, {kHost});
    ASSERT_TRUE(reading.opened) << reading.error;
    EXPECT_EQ(Texts(reading), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(reading.records[0].outgoing);
    // From this host to a device: sent, and the device is the remote end.
    EXPECT_TRUE(reading.records[1].outgoing);
    EXPECT_EQ(reading.records[1].remoteAddress, kDevice);
    EXPECT_EQ(reading.records[1].remotePort, 9999);
    // All nine packets are counted: two messages, two of discovery and two fragments. The other
    // three, to port 4444, over TCP and the stray fragment, show up in this number alone.
    EXPECT_EQ(reading.counts.packets, 9u);
    EXPECT_EQ(reading.counts.messages, 2u);
    EXPECT_EQ(reading.counts.discovery, 2u);
    EXPECT_EQ(reading.counts.fragments, 2u);
}

TEST_F(CaptureReaderTest, AMessageCutByTheSnapshotLengthIsTakenAsFarAsItGoesAndCounted) {
    Bytes packet = UdpV4(kDevice, 3860, kHost, 3863, Terminal("a long line"));
    const std::size_t whole = packet.size();
    // The last five bytes are the end of the text, " line", so "a long" is left. The IP and UDP
    // headers still give the full length, and the reader must go by the bytes that are there.
    packet.resize(whole - 5);
    const Reading reading = Read(Pcap(228, {{kTime, packet}}));
    EXPECT_EQ(Texts(reading), (std::vector<std::string>{"a long"}));
    EXPECT_EQ(reading.counts.partial, 1u);
    // A simple packet block keeps the interface's snapshot length: its padding is no payload.
    const Reading simple =
        Read(Pcapng()
                 .Interface(228, -1, static_cast<std::uint32_t>(whole - 5))
                 .Simple(UdpV4(kDevice, 3860, kHost, 3863, Terminal("a long line")))
                 .Done());
    EXPECT_EQ(Texts(simple), (std::vector<std::string>{"a long"}));
}

TEST_F(CaptureReaderTest, ALongStretchWithoutMessagesIsPassedInPartsWhenAsked) {
    std::vector<Packet> packets;
    for (int i = 0; i < 10; ++i) {
        packets.push_back({kTime, UdpV4(kDevice, 53, kHost, 4444, Bytes{'d', 'n', 's', '!'})});
    }
    packets.push_back({kTime, UdpV4(kDevice, 3860, kHost, 3863, Terminal("at last"))});
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(Write(Pcap(228, packets))));
    // With a limit of 4, the ten packets go by as 4, 4 and 2: two calls return Passed, and the
    // third passes the last two and reaches the message. A caller can thus stop or show progress
    // during a long stretch.
    reader.SetPassLimit(4);
    LogRecord record;
    EXPECT_EQ(reader.Next(record), CaptureReader::Step::Passed);
    EXPECT_EQ(reader.Next(record), CaptureReader::Step::Passed);
    EXPECT_EQ(reader.Next(record), CaptureReader::Step::Message);
    EXPECT_EQ(TextOf(record), "at last");
    EXPECT_EQ(reader.Next(record), CaptureReader::Step::End);
}

TEST_F(CaptureReaderTest, ACaptureCutAnywhereGivesItsWholeRecordsThenSaysItWasCutOff) {
    const std::vector<Packet> packets = {
        {kTime, UdpV4(kDevice, 3860, kHost, 3863, Terminal("first"))},
        {kTime + 1, UdpV4(kDevice, 3860, kHost, 3863, Terminal("second"))},
    };
    const Bytes files[] = {
        Pcap(228, packets),
        Pcapng()
            .Interface(228)
            .Enhanced(0, kTime, packets[0].bytes)
            .Enhanced(0, kTime, packets[1].bytes)
            .Done(),
    };
    for (const Bytes& whole : files) {
        const Reading full = Read(whole);
        ASSERT_EQ(full.records.size(), 2u);
        // Where each message ends, and where the file may end between records.
        std::vector<std::size_t> ends;
        std::vector<std::size_t> boundaries;
        {
            CaptureReader reader;
            ASSERT_TRUE(reader.Open(Write(whole)));
            // The place right after opening is the first at which the file may end. Any cut before
            // it leaves too little to open at all, which the loop below relies on.
            boundaries.push_back(reader.Offset());
            LogRecord record;
            while (reader.Next(record) == CaptureReader::Step::Message) {
                // In the pcapng file the interface block lies between the opening and the first
                // message, so the message's start is a boundary of its own. In pcap it equals the
                // offset before it; the double entry does no harm, as the list is only searched.
                boundaries.push_back(reader.MessagePlace().offset);
                ends.push_back(reader.Offset());
                boundaries.push_back(reader.Offset());
            }
        }
        // Each length from one byte to one short of the whole is tried, so a cut falls on every
        // byte of every header, length field and payload. The empty file has its row in the test
        // of refusals.
        for (std::size_t cut = 1; cut < whole.size(); ++cut) {
            SCOPED_TRACE("cut at byte " + std::to_string(cut));
            const Reading reading = Read(Bytes(whole.begin(), whole.begin() + cut));
            std::size_t wholeRecords = 0;
            // A message counts only if its last byte is inside the cut: with an end at byte 100, a
            // cut at 100 keeps it and one at 99 does not.
            while (wholeRecords < ends.size() && ends[wholeRecords] <= cut) {
                ++wholeRecords;
            }
            if (!reading.opened) {
                EXPECT_LT(cut, boundaries.front());
                EXPECT_FALSE(reading.error.empty());
                continue;
            }
            EXPECT_EQ(reading.records.size(), wholeRecords);
            // A file that ends exactly between two records looks like one that was finished there,
            // so the reader must say End. Only a cut inside a record or block can be told as
            // CutOff.
            const bool atBoundary =
                std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
            EXPECT_EQ(reading.last,
                      atBoundary ? CaptureReader::Step::End : CaptureReader::Step::CutOff);
        }
    }
}

TEST_F(CaptureReaderTest, RefusesOrStopsAtWhatIsNoCaptureAndSaysWhy) {
    const Bytes v4 = UdpV4(kDevice, 3860, kHost, 3863, Terminal("ok"));
    Bytes hugeRecord = Pcap(228, {{kTime, v4}});
    // These 16 bytes are a pcap record header: a time of 0, then both lengths at their largest,
    // 4,294,967,295. The good record before it must still be given, and the reader must not try to
    // make room for the size claimed.
    hugeRecord.insert(hugeRecord.end(),
                      {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes lyingBlock = Pcapng().Interface(228).Enhanced(0, kTime, v4).Done();
    const Bytes good = lyingBlock;
    // Now it holds just the section header and the interface. Its size tells how many bytes to
    // take off the front of the full file below, which leaves the packet block alone.
    lyingBlock = Pcapng().Interface(228).Done();
    {
        Bytes epb = Pcapng().Interface(228).Enhanced(0, kTime, v4).Done();
        epb.erase(epb.begin(), epb.begin() + static_cast<std::ptrdiff_t>(lyingBlock.size()));
        // A pcapng block ends by repeating its length. This is the lowest byte of that copy, the
        // file being little-endian; an enhanced packet block is at least 32 bytes long, so 16
        // cannot agree with its start.
        epb[epb.size() - 4] = 0x10; // its end says another length
        lyingBlock.insert(lyingBlock.end(), epb.begin(), epb.end());
    }
    Bytes zeroBlock = Pcapng().Interface(228).Done();
    // A block of type 6 with length 0. A reader that moved on by the length given would stay at
    // this block for good.
    zeroBlock.insert(zeroBlock.end(), {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes hugeBlock = Pcapng().Interface(228).Done();
    // The length is 0xFFFFFFFC, or 4,294,967,292. It is a multiple of 4, as block lengths must be,
    // so only its size gives it away.
    hugeBlock.insert(hugeBlock.end(), {6, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    // One interface is described, number 0, and the packet names number 3. Without its description
    // neither the link type nor the unit of time is known.
    Bytes badInterface = Pcapng().Interface(228).Enhanced(3, kTime, v4).Done();
    struct Row {
        const char* name;
        Bytes file;
        bool opens;
        std::size_t records;
        CaptureReader::Step last;
        const char* says;
    };
    const Row rows[] = {
        {"empty", {}, false, 0, CaptureReader::Step::Broken, "it is empty"},
        {"text", Bytes{'<', 'h', 't', 'm', 'l', '>', '\n'}, false, 0, CaptureReader::Step::Broken,
         "not a capture file (pcap or pcapng): it begins with 3C 68 74 6D 6C 3E 0A"},
        {"unknown link type", Pcap(147, {}), false, 0, CaptureReader::Step::Broken,
         "link type 147"},
        {"record of 4 GB", hugeRecord, true, 1, CaptureReader::Step::Broken,
         "claims 4,294,967,295 bytes"},
        {"block whose end lies", lyingBlock, true, 0, CaptureReader::Step::Broken,
         "but its end says"},
        {"block of length 0", zeroBlock, true, 0, CaptureReader::Step::Broken,
         "says it is 0 bytes long"},
        {"block of 4 GB", hugeBlock, true, 0, CaptureReader::Step::Broken,
         "says it is 4,294,967,292 bytes long"},
        {"packet of an interface not described", badInterface, true, 0, CaptureReader::Step::Broken,
         "names interface 3"},
        {"a good one for contrast", good, true, 1, CaptureReader::Step::End, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Reading reading = Read(row.file);
        EXPECT_EQ(reading.opened, row.opens);
        EXPECT_EQ(reading.records.size(), row.records);
        // For a file that was refused, last still has its initial value, so comparing it would
        // test nothing about the reader.
        if (row.opens) {
            EXPECT_EQ(reading.last, row.last);
        }
        EXPECT_NE(reading.error.find(row.says), std::string::npos) << reading.error;
    }
    // The path goes straight to the reader here, since a folder cannot be made from bytes.
    const Reading folder = Read(m_folder.Path());
    EXPECT_FALSE(folder.opened);
    EXPECT_EQ(folder.error, "it is a folder, not a file");
}

TEST_F(CaptureReaderTest, AReadingResumedAtAMessagesPlaceGivesThatMessageAgain) {
    Pcapng capture;
    // The interfaces differ in link type and in unit of time, and the messages take turns between
    // them. A reader that jumps to message 17 lands past both descriptions, yet must know that
    // interface 1 is raw and counts nanoseconds.
    capture.Interface(1).Interface(228, 9);
    for (int i = 0; i < 50; ++i) {
        const Bytes v4 = UdpV4(kDevice, 3860, kHost, 3863, Terminal("m" + std::to_string(i)));
        if (i % 2 == 0) {
            capture.Enhanced(0, kTime + i, Ethernet(v4));
        } else {
            capture.Enhanced(1, (kTime + i) * 1000, v4);
        }
    }
    const fs::path path = Write(capture.Done());
    std::vector<pelko_log::CapturePlace> places;
    std::vector<LogRecord> records;
    ASSERT_TRUE(ReadWithPlaces(path, places, records));
    ASSERT_EQ(records.size(), 50u);
    // Messages 0 and 1 are the first of each interface, 17 lies in the middle, and 49 is the last
    // in the file.
    for (const std::size_t at : {0u, 1u, 17u, 49u}) {
        CaptureReader reader;
        ASSERT_TRUE(reader.Open(path));
        reader.Resume(places[at]);
        LogRecord record;
        ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
        EXPECT_EQ(record, records[at]);
    }
}

// A simple packet block has no time: it takes that of the last block with one before it in its
// section, as that block's interface counts time, whatever was read before and wherever a reading
// begins; before any such block of its section, 0.
TEST_F(CaptureReaderTest, ASimpleBlockTakesTheTimeOfTheTimedBlockBeforeItInItsSection) {
    const auto message = [](const std::string& text) {
        return UdpV4(kDevice, 3860, kHost, 3863, Terminal(text));
    };
    const auto nanos = [](std::int64_t micros) {
        return static_cast<std::uint64_t>(micros) * 1000;
    };
    Pcapng first;
    // Simple packet blocks belong to interface 0, so their packets go in as raw IP. Interface 1 is
    // Ethernet and counts nanoseconds, so a simple block after one of its packets takes a time
    // counted in another unit than its own interface's.
    first.Interface(228).Interface(1, 9);
    first.Simple(message("s0"));
    first.Enhanced(1, nanos(kTime + 10), Ethernet(message("e1")));
    // This packet is no message and gives no record, but its time counts: s2 and s3 must take
    // kTime + 20 from it, not kTime + 10 from the last message.
    first.Enhanced(0, kTime + 20, UdpV4(kDevice, 53, kHost, 4444, Bytes{'d', 'n', 's', '!'}));
    first.Simple(message("s2")).Simple(message("s3"));
    first.Enhanced(1, nanos(kTime + 30), Ethernet(message("e4")));
    first.Simple(message("s5"));
    // The second section has the other byte order and counts milliseconds. Its first message, s6,
    // comes before any timed block of the section and must get 0, not the time that ended the
    // first one.
    Pcapng second(true);
    second.Interface(228, 3); // milliseconds
    second.Simple(message("s6"));
    second.Enhanced(0, kTime / 1000 + 40, message("e7"));
    second.Simple(message("s8"));
    Bytes file = first.Done();
    const Bytes later = second.Done();
    file.insert(file.end(), later.begin(), later.end());
    const fs::path path = Write(file);
    // Milliseconds drop the last three digits: 1765900000123456 becomes 1765900000123, 40 more
    // make 1765900000163, and back in microseconds that is 1765900000163000.
    const std::int64_t inMillis = (kTime / 1000 + 40) * 1000;
    const std::vector<std::int64_t> expected = {
        0, kTime + 10, kTime + 20, kTime + 20, kTime + 30, kTime + 30, 0, inMillis, inMillis};

    std::vector<pelko_log::CapturePlace> places;
    std::vector<LogRecord> records;
    ASSERT_TRUE(ReadWithPlaces(path, places, records));
    std::vector<std::int64_t> times;
    for (const LogRecord& record : records) {
        times.push_back(record.timeMicros);
    }
    ASSERT_EQ(times, expected);

    // A fresh reader resumed at each message's place reads on alike to the end.
    for (std::size_t at = 0; at < places.size(); ++at) {
        SCOPED_TRACE("fresh reader from message " + std::to_string(at));
        CaptureReader reader;
        ASSERT_TRUE(reader.Open(path));
        // The fresh reader never sees the blocks before the place. To give s2 its time, the place
        // itself has to carry the time of the packet passed over just before it.
        reader.Resume(places[at]);
        LogRecord record;
        for (std::size_t i = at; i < records.size(); ++i) {
            ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
            EXPECT_EQ(record, records[i]) << i;
        }
        EXPECT_EQ(reader.Next(record), CaptureReader::Step::End);
    }
    // One reader that has read the whole file, resumed backwards as a view scrolls up, and at a
    // place it gave itself between two messages.
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(path));
    LogRecord record;
    ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
    ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
    // This lies after e1 and before the packet that is no message. A reading resumed here must
    // pass that packet again and take its time for s2, so it carries on with message 2.
    const pelko_log::CapturePlace afterSecond = reader.Place();
    while (reader.Next(record) == CaptureReader::Step::Message) {
    }
    // The index is unsigned, so it is tested and then lowered: the loop runs from the last message
    // down to 0 and stops without wrapping round. The reader starts out with the second section's
    // byte order and time, which each resume has to replace.
    for (std::size_t at = places.size(); at-- > 0;) {
        reader.Resume(places[at]);
        ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
        EXPECT_EQ(record, records[at]) << at;
    }
    reader.Resume(afterSecond);
    for (std::size_t i = 2; i < records.size(); ++i) {
        ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
        EXPECT_EQ(record, records[i]) << i;
    }
}

// The capture viewer reads back from the places its index kept: simple blocks there come back
// with the time they had when indexed, however the viewer got there.
TEST_F(CaptureReaderTest, ACaptureIndexGivesSimpleBlocksTheirTimeWhereverItIsRead) {
    constexpr int kCount = 300;
    Pcapng capture;
    capture.Interface(228, 9);
    for (int i = 0; i < kCount; ++i) {
        const Bytes packet = UdpV4(kDevice, 3860, kHost, 3863, Terminal("m" + std::to_string(i)));
        // One block in ten has a time and the nine after it have none, so most places the index
        // could keep lie at or before messages that depend on an earlier block.
        if (i % 10 == 0) {
            capture.Enhanced(0, static_cast<std::uint64_t>(kTime + i) * 1000, packet);
        } else {
            capture.Simple(packet);
        }
    }
    const fs::path path = Write(capture.Done());
    std::string error;
    auto index = pelko_log::CaptureIndex::Open(path, {}, error);
    ASSERT_NE(index, nullptr) << error;
    std::vector<pelko_log::CaptureIndex::Indexed> found;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The index reads on a thread of its own, and messages may still wait to be taken after it has
    // stopped. The state is asked first, so that an empty HasFound after it is final. Take adds to
    // what found already holds.
    while (index->GetProgress().state == pelko_log::CaptureIndex::State::Reading ||
           index->HasFound()) {
        index->Take(found, kCount);
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kCount));
    // The division drops the last digit: message 137 has the time of message 130.
    const auto timeOf = [](std::uint64_t i) {
        return kTime + static_cast<std::int64_t>(i / 10 * 10);
    };
    // Jumps first, as a view opened in the middle reads; then all from the start, then back.
    for (const std::uint64_t first : {std::uint64_t{130}, std::uint64_t{65}, std::uint64_t{0},
                                      std::uint64_t{259}, std::uint64_t{64}}) {
        std::vector<LogRecord> records;
        ASSERT_TRUE(index->Read(first, 3, records));
        for (std::uint64_t k = 0; k < 3; ++k) {
            EXPECT_EQ(records[k].timeMicros, timeOf(first + k)) << first + k;
        }
    }
    std::vector<LogRecord> all;
    ASSERT_TRUE(index->Read(0, kCount, all));
    for (std::uint64_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(all[i].timeMicros, timeOf(i)) << i;
    }
    // A reader on another thread starts from a span's place, as the filter and find do.
    for (const pelko_log::StoreSpan& span : index->Snapshot()) {
        CaptureReader spanReader;
        ASSERT_TRUE(spanReader.Open(span.path));
        spanReader.Resume(span.place);
        LogRecord record;
        ASSERT_EQ(spanReader.Next(record), CaptureReader::Step::Message);
        EXPECT_EQ(record.timeMicros, timeOf(span.first));
    }
}

TEST_F(CaptureReaderTest, ASmallBufferGivesWhatTheUsualOneGives) {
    Pcapng capture;
    capture.Interface(1);
    std::vector<Packet> packets;
    for (int i = 0; i < 40; ++i) {
        // Datagrams up to the largest, beyond any small buffer.
        const std::string text(static_cast<std::size_t>(i % 4 == 3 ? 65000 : 10 + i), 'a' + i % 26);
        const Bytes packet = UdpV4(kDevice, 3860, kHost, 3863, Terminal(text));
        capture.Enhanced(0, static_cast<std::uint64_t>(kTime + i), Ethernet(packet));
        packets.push_back({kTime + i, packet});
    }
    for (const fs::path& path : {Write(capture.Done()), Write(Pcap(228, packets))}) {
        const Reading usual = Read(path);
        ASSERT_EQ(usual.records.size(), 40u);
        // Limits of 64 and 1,000 bytes are far below the large packets, so those cannot fit in the
        // buffer whole; 70,000 holds even the largest. The sizes are set before the file is
        // opened.
        for (const std::size_t most : {std::size_t{64}, std::size_t{1000}, std::size_t{70000}}) {
            CaptureReader reader;
            reader.SetBufferSizes(64, most);
            ASSERT_TRUE(reader.Open(path));
            LogRecord record;
            std::vector<LogRecord> records;
            while (reader.Next(record) == CaptureReader::Step::Message) {
                records.push_back(record);
            }
            // The lists are compared inside the check, so a difference prints only the limit and
            // not datagrams of 65,000 bytes.
            EXPECT_TRUE(records == usual.records) << most;
        }
    }
}

TEST_F(CaptureReaderTest, AFileThatGrowsIsReadOnWhereItEnded) {
    const Bytes first = Pcap(228, {{kTime, UdpV4(kDevice, 3860, kHost, 3863, Terminal("one"))}});
    const Bytes both = Pcap(228, {{kTime, UdpV4(kDevice, 3860, kHost, 3863, Terminal("one"))},
                                  {kTime, UdpV4(kDevice, 3860, kHost, 3863, Terminal("two"))}});
    // A pcap record begins with a header of 16 bytes, so 10 bytes past the first record the file
    // ends within the second one's header, before even its length is complete.
    const fs::path path = Write(Bytes(both.begin(), both.begin() + first.size() + 10));
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(path));
    LogRecord record;
    ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
    // CutOff is not final: the reader must stay at the start of the unfinished record, so that the
    // same call gives it once the rest has been written.
    EXPECT_EQ(reader.Next(record), CaptureReader::Step::CutOff);
    // The stream closes at the end of this statement, so the record is complete in the file before
    // the reader is asked again. Nothing is reopened or resumed in between.
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(both.data() + first.size() + 10),
               static_cast<std::streamsize>(both.size() - first.size() - 10));
    ASSERT_EQ(reader.Next(record), CaptureReader::Step::Message);
    EXPECT_EQ(TextOf(record), "two");
    EXPECT_EQ(reader.Next(record), CaptureReader::Step::End);
}

} // namespace

namespace {

TEST_F(CaptureReaderTest, ALaterSectionKeepsTheHostsAddressesAndSoWhatWasSent) {
    // The first section has an interface but no packet, so the one message comes after the change
    // of section and of byte order. The host's addresses must outlast that, while the interfaces
    // begin anew.
    Bytes file = Pcapng().Interface(228).Done();
    const Bytes second =
        Pcapng(true)
            .Interface(228)
            .Enhanced(0, kTime, UdpV4(kHost, 4000, kDevice, 3860, Terminal("sent later")))
            .Done();
    file.insert(file.end(), second.begin(), second.end());
    const fs::path path = Write(file);
    const Reading reading = Read(path, {kHost});
    ASSERT_EQ(reading.records.size(), 1u);
    EXPECT_TRUE(reading.records[0].outgoing);
    // A reader resumed there, as the log's readers on other threads are, decides alike.
    CaptureReader first;
    first.SetLocalAddresses({kHost});
    ASSERT_TRUE(first.Open(path));
    LogRecord record;
    ASSERT_EQ(first.Next(record), CaptureReader::Step::Message);
    // This reader is given no local addresses. It can tell that the message was sent only from
    // what the place carries, so a place has to include the host's addresses.
    CaptureReader resumed;
    ASSERT_TRUE(resumed.Open(path));
    resumed.Resume(first.MessagePlace());
    ASSERT_EQ(resumed.Next(record), CaptureReader::Step::Message);
    EXPECT_TRUE(record.outgoing);
}

} // namespace

namespace {

// IPv6 text both ways: what Ipv6Text writes, ParseIpv6 reads back, for addresses with runs of
// zero groups anywhere; and the forms that are no address are refused.
TEST(Ipv6Text, ReadsBackWhatItWritesAndRefusesWhatIsNoAddress) {
    // The seed is fixed, so each run tries the same 5,000 addresses and a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        std::array<std::uint8_t, 16> address{};
        for (std::size_t i = 0; i < 16; i += 2) {
            // About one group in three stays zero, which makes runs of zeros at the start, in the
            // middle and at the end, and several runs in one address.
            if (random() % 3 != 0) {
                // The upper byte is zero in about three of four groups filled, so many are written
                // with fewer than four digits and have to be read back at their right value.
                address[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
                address[i + 1] = static_cast<std::uint8_t>(random());
            }
        }
        std::array<std::uint8_t, 16> back{};
        const std::string text = pelko_log::Ipv6Text(address);
        ASSERT_TRUE(pelko_log::ParseIpv6(text, back)) << text;
        ASSERT_EQ(back, address) << text;
    }
    std::array<std::uint8_t, 16> any{};
    // Among these are two double colons, a group of five digits, seven and nine groups without a
    // double colon, a letter that is no hex digit, and colons left over at an end. Eight groups
    // followed by a double colon are refused too, as no group is left for it to stand for.
    for (const char* bad :
         {"", ":", ":::", "1::2::3", "12345::", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9",
          "1:2:3:4:5:6:7:8::", "g::1", "1:", "10.0.0.1", "::1:"}) {
        EXPECT_FALSE(pelko_log::ParseIpv6(bad, any)) << bad;
    }
    EXPECT_TRUE(pelko_log::ParseIpv6("::", any));
    // Digits are accepted in upper case. The double colon stands for the five groups between DB8
    // and 1, so the 1 must land in the last byte.
    EXPECT_TRUE(pelko_log::ParseIpv6("2001:DB8::1", any));
    EXPECT_EQ(any[15], 1);
}

} // namespace
