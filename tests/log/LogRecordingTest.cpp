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

TEST(LogRecording, TextNeverGoesIntoACaptureNorRecordsIntoAnythingElse) {
    Folder folder;
    const fs::path capture = folder.Path() / "a.pcap";
    Write(capture, pelko_log::CaptureFileHeader());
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
        {"records into text", notes, RecordFormat::Capture, true},
        {"text after text", notes, RecordFormat::Text, false},
        {"records after records", capture, RecordFormat::Capture, false},
        {"a new capture", folder.Path() / "new.pcap", RecordFormat::Capture, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = fs::exists(row.path) ? fs::file_size(row.path) : 0;
        CLogRecording recording(row.path, row.format);
        EXPECT_EQ(!recording.Error().empty(), row.refused) << recording.Error();
        if (row.refused) {
            EXPECT_EQ(fs::file_size(row.path), before) << "left as it was";
        }
    }
}
