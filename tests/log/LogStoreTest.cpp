// The log's store on a real folder: records round the capture format, segments and the disk
// budget, what a normal end and a crash leave, and a disk that fills.
#include "log/LogStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using pelko_log::LogRecord;
using pelko_log::LogStore;
using pelko_log::StoreOptions;

namespace {

// A folder of the test's own, gone with it.
class Folder {
public:
    Folder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path = fs::temp_directory_path() / ("pelko-store-test-" + std::to_string(stamp));
        fs::create_directories(m_path);
    }
    ~Folder() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

LogRecord Record(std::string payload, std::uint32_t id = 7, bool outgoing = false,
                 std::int64_t time = 1765900000123456) {
    LogRecord record;
    record.timeMicros = time;
    record.remoteAddress = 0x0A4D0015; // 10.77.0.21
    record.remotePort = 3860;
    record.localPort = 3863;
    record.outgoing = outgoing;
    // The terminal header: magic, id (little-endian), reply port (big-endian), reserved.
    const std::uint8_t header[] = {0xD0, 0xCA, 0xAD, 0xAB, static_cast<std::uint8_t>(id), 0, 0, 0,
                                   0x0F, 0x14, 0,    0};
    record.datagram.resize(sizeof header + payload.size());
    std::copy(std::begin(header), std::end(header), record.datagram.begin());
    std::copy(payload.begin(), payload.end(), record.datagram.begin() + sizeof header);
    return record;
}

std::vector<LogRecord> ReadAll(const fs::path& folder) {
    std::vector<LogRecord> all;
    for (const fs::path& file : LogStore::CaptureFiles(folder)) {
        for (LogRecord& record : LogStore::ReadFile(file)) {
            all.push_back(std::move(record));
        }
    }
    return all;
}

} // namespace

TEST(LogStore, RecordsComeBackAsTheyWentIn) {
    struct Case {
        const char* what;
        LogRecord record;
    };
    const Case cases[] = {
        {"an empty payload", Record("")},
        {"control bytes", Record(std::string("a\r\n\0\x1b\xff", 6))},
        {"the largest payload", Record(std::string(2036, 'x'))},
        {"non-ASCII in the code page", Record("Gr\xfc\xdf"
                                              "e")},
        {"a line the user sent", Record("status", 9, true)},
        {"the first microsecond of a second", Record("t", 1, false, 1765900000000000)},
    };
    Folder folder;
    {
        LogStore store({folder.Path(), 1ull << 30});
        for (const Case& c : cases) {
            EXPECT_TRUE(store.Append(c.record)) << c.what;
        }
        ASSERT_TRUE(store.Flush()) << store.Error();
        const std::vector<LogRecord> read = ReadAll(folder.Path());
        ASSERT_EQ(read.size(), std::size(cases));
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i], cases[i].record) << cases[i].what;
        }
        // The disk takes the datagram and its made-up IPv4 and UDP headers, plus 16 bytes.
        std::uint64_t datagrams = 0;
        for (const Case& c : cases) {
            datagrams += c.record.datagram.size();
        }
        EXPECT_EQ(fs::file_size(store.Segments().front()),
                  pelko_log::kFileHeaderSize + datagrams + std::size(cases) * (28 + 16));
    }
    EXPECT_TRUE(LogStore::CaptureFiles(folder.Path()).empty()) << "a normal end leaves no file";
}

// With a small budget, the oldest segments go first and are counted; the newest stay, in order.
TEST(LogStore, ASmallBudgetDropsTheOldestSegmentsAndCountsThem) {
    Folder folder;
    StoreOptions options{folder.Path(), 8000};
    options.segmentBytes = 2000;
    LogStore store(options);
    const int total = 200;
    for (int i = 0; i < total; ++i) {
        ASSERT_TRUE(store.Append(Record("line " + std::to_string(i), i))) << store.Error();
    }
    ASSERT_TRUE(store.Flush());
    std::uint64_t onDisk = 0;
    for (const fs::path& file : LogStore::CaptureFiles(folder.Path())) {
        onDisk += fs::file_size(file);
    }
    EXPECT_LE(onDisk, 8000u);
    const std::vector<LogRecord> kept = ReadAll(folder.Path());
    EXPECT_GT(store.Dropped(), 0u);
    EXPECT_EQ(store.Dropped() + kept.size(), static_cast<std::uint64_t>(total));
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].datagram[4], static_cast<std::uint8_t>(store.Dropped() + i))
            << "the newest records, in order";
    }
    // What is kept reads back, across segments, from the disk and from what is still held;
    // what went cannot.
    ASSERT_EQ(store.FirstKept(), store.Dropped());
    ASSERT_EQ(store.Kept(), static_cast<std::uint64_t>(total));
    ASSERT_TRUE(store.Append(Record("held", total)));
    std::vector<LogRecord> read;
    ASSERT_TRUE(store.Read(store.FirstKept(), kept.size() + 1, read));
    ASSERT_EQ(read.size(), kept.size() + 1);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(read[i], kept[i]) << i;
    }
    EXPECT_EQ(read.back(), Record("held", total));
    read.clear();
    ASSERT_TRUE(store.Read(store.Kept() - 3, 2, read)) << "from the middle of a segment";
    EXPECT_EQ(read[0], kept[kept.size() - 2]);
    EXPECT_FALSE(store.Read(store.FirstKept() - 1, 1, read)) << "dropped";
    EXPECT_FALSE(store.Read(store.Kept(), 1, read)) << "not yet logged";
}

// An earlier run's file stays until the budget needs its room, or it is a week old.
TEST(LogStore, AnEarlierRunsFilesStayUntilTheBudgetNeedsThemOrAWeekHasPassed) {
    Folder folder;
    auto leftover = [&](const char* name, std::chrono::hours age) {
        const fs::path file = folder.Path() / name;
        std::ofstream(file, std::ios::binary) << std::string(3000, 'x');
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
        return file;
    };
    const fs::path old =
        leftover("pelko-20251201-100000-11-00001.pcap", std::chrono::hours(24 * 8));
    const fs::path recent = leftover("pelko-20251215-100000-12-00001.pcap", std::chrono::hours(2));
    const fs::path other = folder.Path() / "notes.txt";
    std::ofstream(other) << "not ours";
    {
        StoreOptions options{folder.Path(), 1ull << 20};
        LogStore store(options);
        EXPECT_FALSE(fs::exists(old)) << "a week old";
        EXPECT_TRUE(fs::exists(recent)) << "kept while there is room";
    }
    EXPECT_TRUE(fs::exists(recent)) << "another run's file is not this run's to remove";
    {
        StoreOptions options{folder.Path(), 4000};
        LogStore store(options);
        for (int i = 0; i < 20; ++i) {
            store.Append(Record("line"));
        }
        store.Flush();
        EXPECT_FALSE(fs::exists(recent)) << "the budget needed its room";
        EXPECT_EQ(store.Dropped(), 0u) << "an earlier run's file goes before this run's lines";
    }
    EXPECT_TRUE(fs::exists(other)) << "a file that is not a capture is never touched";
}

#ifndef _WIN32
// A run that is killed leaves its file, with every record up to the last flush.
TEST(LogStore, AKilledRunLeavesItsFileWithEverythingFlushed) {
    Folder folder;
    const pid_t child = fork();
    if (child == 0) {
        LogStore store({folder.Path(), 1ull << 30});
        for (int i = 0; i < 50; ++i) {
            store.Append(Record("flushed " + std::to_string(i)));
        }
        store.Flush();
        store.Append(Record("held, never flushed"));
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<LogRecord> kept = ReadAll(folder.Path());
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.back(), Record("flushed 49"));
    // The next run keeps it, and never writes over it.
    const auto before = LogStore::CaptureFiles(folder.Path());
    {
        LogStore store({folder.Path(), 1ull << 30});
        store.Append(Record("next run"));
        store.Flush();
        EXPECT_EQ(LogStore::CaptureFiles(folder.Path()).size(), before.size() + 1);
    }
    EXPECT_EQ(LogStore::CaptureFiles(folder.Path()), before);
    EXPECT_EQ(ReadAll(folder.Path()).size(), 50u);
}

// A burst larger than the store holds back is handed to the system as it comes, before any
// flush: a kill then loses only what was still held.
TEST(LogStore, ALargeBurstReachesTheSystemBeforeTheNextFlush) {
    Folder folder;
    const pid_t child = fork();
    if (child == 0) {
        LogStore store({folder.Path(), 1ull << 30});
        for (int i = 0; i < 4000; ++i) {
            store.Append(Record(std::string(100, 'b')));
        }
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const size_t kept = ReadAll(folder.Path()).size();
    EXPECT_GE(kept, 256u * 1024 / (100 + 12 + 44)) << "the first 256 KB at least";
    EXPECT_LT(kept, 4000u) << "the rest was still held";
}

// A disk that fills (here a file-size limit the test sets): the store says which file and why,
// keeps nothing more, and counts what it could not keep.
TEST(LogStore, ADiskThatFillsIsReportedOnceAndNothingMoreIsKept) {
    Folder folder;
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        LogStore store({folder.Path(), 1ull << 30});
        bool failed = false;
        for (int i = 0; i < 200 && !failed; ++i) {
            failed = !store.Append(Record(std::string(100, 'x'))) || !store.Flush();
        }
        const bool named = store.Error().find(".pcap: File too large") != std::string::npos;
        const bool refused = !store.Append(Record("after")) && store.NotKept() >= 1;
        _exit(failed && named && refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
