// Saves of the log onto a real folder: each written aside under a name of its own and given the
// chosen name whole, open to no more people than the file it replaces while it is written; the
// log as it stood at the start, whatever memory lets go of meanwhile when the disk has failed,
// and memory bounded however long the stream after that failure.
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
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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
    static bool Contains(const std::string& text, const CString& part) {
        return text.find(Narrow(part)) != std::string::npos;
    }
    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    static std::string Narrow(const CString& text) {
        return std::string(text.View().begin(), text.View().end());
    }
    // What a text save must hold: the lines as shown, the notice first.
    std::string Shown() {
        std::string shown = log.Notice().IsEmpty() ? "" : Narrow(log.Notice()) + "\n";
        std::vector<CString> lines;
        log.GetLines(log.First(), static_cast<int>(log.Lines() - log.First()), lines);
        for (const CString& line : lines) {
            shown += Narrow(line) + "\n";
        }
        return shown;
    }
    // What a capture save must hold: every message that can be read, lost ones left out.
    std::vector<pelko_log::LogRecord> Readable() {
        std::vector<pelko_log::LogRecord> records;
        EXPECT_TRUE(log.ReadRecords(log.FirstRecord(),
                                    static_cast<std::size_t>(log.Records() - log.FirstRecord()),
                                    records));
        std::erase_if(
            records, [](const pelko_log::LogRecord& record) { return CStoredLog::IsLost(record); });
        return records;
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
    // A capture and a text saved at once while the stream goes on, perStep messages between
    // their steps; what went wrong, or empty.
    std::string SaveBothUnderStream(const fs::path& capturePath, const fs::path& textPath,
                                    int perStep) {
        CLogExport capture(log, LogFormat::Capture, capturePath);
        CLogExport lines(log, LogFormat::Text, textPath);
        for (int step = 0; step < 100000 && (capture.Step(std::chrono::steady_clock::now()) |
                                             lines.Step(std::chrono::steady_clock::now()));
             ++step) {
            Fill(perStep);
        }
        if (!capture.Finish()) {
            return capture.Error();
        }
        return lines.Finish() ? std::string() : lines.Error();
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

// A log that never reached the disk, under a long stream: a save holds what memory held when it
// started, though memory lets all of it go before the save is done.
TEST_F(LogSaveTest, ASaveOfALogInMemoryAloneHoldsWhatItTookUnderALongStream) {
    log.Close();
    std::ofstream(folder / "file") << "x"; // where the store's folder would be
    log.Open(pelko_log::StoreOptions{folder / "file" / "logs"});
    Fill(150000);
    ASSERT_NE(log.Error(), "");
    ASSERT_GT(log.FirstRecord(), 0u) << "memory let the oldest go";
    const std::uint64_t first = log.FirstRecord();
    const auto expected = Readable();
    const std::string text = Shown();
    const fs::path capturePath = folder / "saved.pcap";
    const fs::path textPath = folder / "saved.txt";
    ASSERT_EQ(SaveBothUnderStream(capturePath, textPath, 256), "");
    ASSERT_GT(log.FirstRecord(), first + expected.size()) << "memory let all of it go meanwhile";
    EXPECT_TRUE(pelko_log::LogStore::ReadFile(capturePath) == expected);
    EXPECT_TRUE(Contents(textPath) == text);
}

#ifndef _WIN32
// A disk that fails (here a file-size limit the test sets) under a long stream: memory keeps an
// account of the lost messages within a bound of its own, letting the oldest go, and what the
// disk holds before them; a save started meanwhile holds the log as it stood.
TEST_F(LogSaveTest, AfterTheDiskFailsMemoryStaysBoundedAndASaveHoldsWhatItTook) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1 << 20, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        log.Close();
        log.Open(pelko_log::StoreOptions{folder / "child"});
        for (int i = 0; i < 200 && log.Error().empty(); ++i) {
            Fill(1000);
        }
        bool ok = !log.Error().empty();
        // Past what memory holds: some are lost between the disk's and memory's.
        Fill(150000);
        ok = ok && log.First() == 0 && Contains(Shown(), CStoredLog::LostLine());
        const auto expected = Readable();
        const std::string text = Shown();
        // The disk has room again for the saves; the store stays failed.
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &limit);
        const fs::path capturePath = folder / "saved.pcap";
        const fs::path textPath = folder / "saved.txt";
        ok = ok && SaveBothUnderStream(capturePath, textPath, 512).empty();
        // Memory let go of the oldest meanwhile.
        ok = ok && log.First() > 0;
        ok = ok && pelko_log::LogStore::ReadFile(capturePath) == expected;
        ok = ok && Contents(textPath) == text;
        std::fprintf(stderr, "saves as they started: %d\n", ok);
        // However long the stream, memory's account of it stays where it is.
        const std::uint64_t held = log.Records() - log.FirstRecord();
        Fill(200000);
        const std::uint64_t heldAfter = log.Records() - log.FirstRecord();
        ok = ok && heldAfter <= held + kLogBlockLines;
        ok = ok && log.IndexedBlocks() <= 2 * (heldAfter / kLogBlockLines + 2);
        ok = ok && Contains(Narrow(log.Notice()), "could not be kept on disk");
        std::fprintf(stderr, "%llu records held, then %llu\n",
                     static_cast<unsigned long long>(held),
                     static_cast<unsigned long long>(heldAfter));
        std::fflush(stderr);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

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
        mode_t mode;    // of the file replaced; of the new file
        mode_t writing; // the aside's while it is written: its owner writes it through its name
    };
    const Row rows[] = {
        {"the user's alone", true, 0600, 0600},  {"the user's group may read", true, 0640, 0640},
        {"everyone may read", true, 0644, 0644}, {"a new name", false, 0644, 0644},
        {"read only", true, 0444, 0644},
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
        EXPECT_EQ(status.st_mode & 07777, row.writing) << "while it is written";
        StepToEnd(save);
        ASSERT_TRUE(save.Finish()) << save.Error();
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, row.mode) << "in place";
    }
    umask(umaskWas);
}
#endif
