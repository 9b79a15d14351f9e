// Recording onto a file that is there already: a capture cut off anywhere in its last record is
// cut back to its last whole one, and what is added reads back whole; text never goes into a
// capture, nor records into anything else.
#include "log/LogRecording.h"

#include "log/LogStore.h"
#include "platform/Files.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

pelko_log::LogRecord Record(const std::string& payload) {
    pelko_log::LogRecord record;
    record.timeMicros = 1'700'000'000'000'000;
    record.remoteAddress = 0x7F000001;
    record.remotePort = 3860;
    record.localPort = 3863;
    const std::uint8_t header[] = {0xD0, 0xCA, 0xAD, 0xAB, 1, 0, 0, 0, 0x0F, 0x17, 0, 0};
    record.datagram.resize(sizeof header + payload.size());
    std::copy(std::begin(header), std::end(header), record.datagram.begin());
    std::copy(payload.begin(), payload.end(), record.datagram.begin() + sizeof header);
    return record;
}

// A folder of the test's own, gone with it.
class Folder : public test::TempFolder {
public:
    Folder() : TempFolder("pelko-record-test-") {}
};

void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(LogRecording, ACaptureCutInItsLastRecordIsCutBackBeforeMoreIsAdded) {
    Folder folder;
    std::vector<std::uint8_t> whole = pelko_log::CaptureFileHeader();
    pelko_log::AppendRecord(whole, Record("first"));
    const std::size_t firstEnd = whole.size();
    pelko_log::AppendRecord(whole, Record("second, cut off"));
    // Cut at every byte of the last record, and not at all.
    for (std::size_t cut = firstEnd; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const fs::path path = folder.Path() / ("cut-" + std::to_string(cut) + ".pcap");
        Write(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        const RecordTarget target = CLogRecording::Inspect(path);
        EXPECT_TRUE(target.capture);
        EXPECT_EQ(target.size, cut);
        EXPECT_EQ(target.whole, cut == whole.size() ? whole.size() : firstEnd);
        {
            CLogRecording recording(path, RecordFormat::Capture);
            ASSERT_TRUE(recording.Error().empty()) << recording.Error();
            recording.Add(_T("added"), Record("added"));
            ASSERT_TRUE(recording.Flush());
        }
        const auto records = pelko_log::LogStore::ReadFile(path);
        ASSERT_EQ(records.size(), cut == whole.size() ? 3u : 2u);
        EXPECT_EQ(records.front(), Record("first"));
        EXPECT_EQ(records.back(), Record("added"));
    }
}

// Any capture, of this program's kind or not: pcap of any link type, byte order or time unit,
// and pcapng.
TEST(LogRecording, TextNeverGoesIntoACaptureNorRecordsIntoAnythingElse) {
    Folder folder;
    const fs::path capture = folder.Path() / "a.pcap";
    Write(capture, pelko_log::CaptureFileHeader());
    // The program's own save of IPv6 messages: raw IP.
    pelko_log::LogRecord six = Record("over IPv6");
    six.ipv6 = true;
    six.remoteAddress6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    six.localAddress6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    std::vector<std::uint8_t> raw = pelko_log::CaptureFileHeader(pelko_log::kLinkTypeRaw);
    pelko_log::AppendRecord(raw, six);
    const fs::path ipv6 = folder.Path() / "ipv6.pcap";
    Write(ipv6, raw);
    // Ethernet, as tcpdump writes it, in the other byte order and in nanoseconds.
    const fs::path bigEndian = folder.Path() / "big-endian.pcap";
    Write(bigEndian, {0xA1, 0xB2, 0xC3, 0xD4, 0, 2, 0,    4,    0, 0, 0, 0,
                      0,    0,    0,    0,    0, 0, 0xFF, 0xFF, 0, 0, 0, 1});
    const fs::path nanoseconds = folder.Path() / "nanoseconds.pcap";
    Write(nanoseconds, {0x4D, 0x3C, 0xB2, 0xA1, 2,    0,    4, 0, 0, 0, 0, 0,
                        0,    0,    0,    0,    0xFF, 0xFF, 0, 0, 1, 0, 0, 0});
    // The modified pcap libpcap reads too.
    const fs::path modified = folder.Path() / "modified.pcap";
    Write(modified, {0x34, 0xCD, 0xB2, 0xA1, 2,    0,    4, 0, 0, 0, 0, 0,
                     0,    0,    0,    0,    0xFF, 0xFF, 0, 0, 1, 0, 0, 0});
    // A section header block alone.
    const fs::path pcapng = folder.Path() / "a.pcapng";
    Write(pcapng, {0x0A, 0x0D, 0x0D, 0x0A, 28,   0,    0,    0,    0x4D, 0x3C, 0x2B, 0x1A, 1, 0,
                   0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 28,   0,    0, 0});
    const fs::path notes = folder.Path() / "notes.txt";
    std::ofstream(notes) << "my notes\n";
    struct Row {
        const char* name;
        fs::path path;
        RecordFormat format;
        bool refused;
    };
    const Row rows[] = {
        {"text into a capture", capture, RecordFormat::Text, true},
        {"text into an IPv6 save", ipv6, RecordFormat::Text, true},
        {"text into a big-endian capture", bigEndian, RecordFormat::Text, true},
        {"text into a capture in nanoseconds", nanoseconds, RecordFormat::Text, true},
        {"text into a pcapng", pcapng, RecordFormat::Text, true},
        {"text into a modified pcap", modified, RecordFormat::Text, true},
        {"records into text", notes, RecordFormat::Capture, true},
        {"records into an IPv6 save", ipv6, RecordFormat::Capture, true},
        {"records into a pcapng", pcapng, RecordFormat::Capture, true},
        {"text after text", notes, RecordFormat::Text, false},
        {"records after records", capture, RecordFormat::Capture, false},
        {"a new capture", folder.Path() / "new.pcap", RecordFormat::Capture, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = fs::exists(row.path) ? fs::file_size(row.path) : 0;
        EXPECT_EQ(CLogRecording::Refusal(CLogRecording::Inspect(row.path), row.format).empty(),
                  !row.refused);
        CLogRecording recording(row.path, row.format);
        EXPECT_EQ(!recording.Error().empty(), row.refused) << recording.Error();
        if (row.refused) {
            EXPECT_EQ(fs::file_size(row.path), before) << "left as it was";
        }
    }
}

// What is cut back is what the user was told of: a file that changed between the look the user
// was asked about and the start is left as it is.
TEST(LogRecording, TheFileIsTakenAsTheUserWasToldOfIt) {
    Folder folder;
    std::vector<std::uint8_t> whole = pelko_log::CaptureFileHeader();
    pelko_log::AppendRecord(whole, Record("first"));
    std::vector<std::uint8_t> longer = whole;
    pelko_log::AppendRecord(longer, Record("second"));
    struct Row {
        const char* name;
        std::size_t asked; // the file's bytes when the user was asked
        std::size_t now;   // and when the recording starts
    };
    const Row rows[] = {
        {"whole when asked, cut in a record since", whole.size(), longer.size() - 3},
        {"cut when asked, whole since", longer.size() - 3, longer.size()},
        {"cut when asked, cut further on since", whole.size() + 5, longer.size() - 3},
        {"made since", 0, whole.size()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder.Path() / (std::string(row.name) + ".pcap");
        if (row.asked > 0) {
            Write(path, std::vector<std::uint8_t>(longer.begin(), longer.begin() + row.asked));
        }
        const RecordTarget asked = CLogRecording::Inspect(path);
        Write(path, std::vector<std::uint8_t>(longer.begin(), longer.begin() + row.now));
        {
            CLogRecording recording(path, RecordFormat::Capture, asked);
            EXPECT_NE(recording.Error(), "");
            recording.Add(_T("added"), Record("added"));
            recording.Flush();
        }
        EXPECT_EQ(fs::file_size(path), row.now) << "left as it was";
    }
    // Unchanged, it is taken as it was found.
    const fs::path path = folder.Path() / "unchanged.pcap";
    Write(path, std::vector<std::uint8_t>(longer.begin(), longer.end() - 3));
    const RecordTarget asked = CLogRecording::Inspect(path);
    {
        CLogRecording recording(path, RecordFormat::Capture, asked);
        ASSERT_EQ(recording.Error(), "");
        recording.Add(_T("added"), Record("added"));
        ASSERT_TRUE(recording.Flush());
    }
    EXPECT_EQ(pelko_log::LogStore::ReadFile(path).size(), 2u);

    // Text that grew meanwhile (the recording before, flushing while the user was asked) is
    // added to; text that has become a capture is not.
    const fs::path text = folder.Path() / "notes.txt";
    Write(text, {'a', '\n'});
    const RecordTarget told = CLogRecording::Inspect(text);
    Write(text, {'a', '\n', 'b', '\n'});
    {
        CLogRecording recording(text, RecordFormat::Text, told);
        EXPECT_EQ(recording.Error(), "");
    }
    Write(text, whole);
    {
        CLogRecording recording(text, RecordFormat::Text, told);
        EXPECT_NE(recording.Error(), "");
    }
    EXPECT_EQ(fs::file_size(text), whole.size());
}
