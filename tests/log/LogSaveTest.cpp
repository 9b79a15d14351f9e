// Saves of the log onto a real folder: each written aside under a name of its own and given the
// chosen name whole, open to no more people than the file it replaces while it is written.
#include "log/LogExport.h"
#include "log/LogStore.h"
#include "log/StoredLog.h"
#include "transport/TerminalDatagram.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

class LogSaveTest : public ::testing::Test {
protected:
    void SetUp() override { log.Open(pelko_log::StoreOptions{folder / "logs"}); }
    void TearDown() override { log.Close(); }

    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            pelko_log::LogRecord record;
            record.timeMicros = 1'700'000'000'000'000 + std::int64_t{next} * 1000;
            record.remoteAddress = 0x0A4D0015;
            record.remotePort = 3860;
            record.localPort = 3863;
            record.outgoing = next % 5 == 4;
            const std::string payload = "m" + std::to_string(next++);
            record.datagram.assign(TERMINAL_HEADER_SIZE, 0);
            record.datagram.insert(record.datagram.end(), payload.begin(), payload.end());
            log.Add(CString(std::basic_string<TCHAR>(payload.begin(), payload.end()).c_str()),
                    record);
        }
        log.Flush();
    }
    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void StepToEnd(CLogExport& save) {
        for (int i = 0; i < 1000000 && save.Step(std::chrono::steady_clock::now()); ++i) {
        }
    }
    // The files a save writes beside the one it is to become.
    std::vector<fs::path> Asides() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().ends_with(".pelko-saving")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    // The file a save of that format alone gives.
    std::string SavedAlone(LogFormat format) {
        const fs::path path = folder / (format == LogFormat::Text ? "alone.txt" : "alone.pcap");
        CLogExport save(log, format, path);
        StepToEnd(save);
        EXPECT_TRUE(save.Finish()) << save.Error();
        return Contents(path);
    }

    test::TempFolder temp{"pelko-save-test-"};
    const fs::path folder = temp.Path();
    CStoredLog log;
    int next = 0;
};

} // namespace

// Two saves to one name at once (the graph's too go through the same file aside): each puts its
// own whole file in place, never the other's half-written one; what a killed save left goes.
TEST_F(LogSaveTest, TwoSavesToOneNameEachPutTheirOwnWholeFileInPlace) {
    Fill(5000);
    const std::string text = SavedAlone(LogFormat::Text);
    const std::string capture = SavedAlone(LogFormat::Capture);
    const fs::path path = folder / "saved";
    // What a save killed two days ago left goes.
    const fs::path killed = folder / ".saved.0123abcd.pelko-saving";
    std::ofstream(killed) << "half";
    fs::last_write_time(killed, fs::file_time_type::clock::now() - std::chrono::hours(48));
    CLogExport first(log, LogFormat::Text, path);
    CLogExport second(log, LogFormat::Capture, path);
    ASSERT_EQ(first.Error(), "");
    ASSERT_EQ(second.Error(), "");
    EXPECT_EQ(Asides().size(), 2u) << "a file aside each, and the killed one's gone";
    StepToEnd(first);
    EXPECT_TRUE(second.Step(std::chrono::steady_clock::now())) << "the second is under way";
    ASSERT_TRUE(first.Finish()) << first.Error();
    EXPECT_TRUE(Contents(path) == text) << "the first save's file, whole";
    StepToEnd(second);
    ASSERT_TRUE(second.Finish()) << second.Error();
    EXPECT_TRUE(Contents(path) == capture) << "the second save's file, whole";
    EXPECT_TRUE(Asides().empty());
}

#ifndef _WIN32
// While a save runs, its file aside is open to no more people than the file it replaces: a file
// the user keeps to themselves stays theirs alone; a new name is made as the user makes files.
TEST_F(LogSaveTest, AFileAsideIsOpenToNoMoreThanTheFileItReplaces) {
    Fill(2000);
    const mode_t umaskWas = umask(022);
    struct Row {
        const char* name;
        bool exists;
        mode_t mode; // of the file replaced; of the new file
    };
    const Row rows[] = {
        {"the user's alone", true, 0600},
        {"the user's group may read", true, 0640},
        {"everyone may read", true, 0644},
        {"a new name", false, 0644},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder / (std::string(row.name) + ".txt");
        if (row.exists) {
            std::ofstream(path) << "before";
            ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
        }
        CLogExport save(log, LogFormat::Text, path);
        ASSERT_EQ(save.Error(), "");
        const std::vector<fs::path> asides = Asides();
        ASSERT_EQ(asides.size(), 1u);
        struct stat status {};
        ASSERT_EQ(stat(asides[0].c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, row.mode) << "while it is written";
        StepToEnd(save);
        ASSERT_TRUE(save.Finish()) << save.Error();
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, row.mode) << "in place";
    }
    umask(umaskWas);
}
#endif
