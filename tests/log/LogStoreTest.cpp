// The log's store on a real folder: records round the capture format, segments and the disk
// budget, what a normal end and a crash leave, and a disk that fills.
#include "log/LogStore.h"
#include "platform/Files.h"
#include "platform/RunLock.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using pelko_log::LogRecord;
using pelko_log::LogStore;
using pelko_log::StoreOptions;

namespace {

// A folder of the test's own, gone with it.
class Folder : public test::TempFolder {
public:
    Folder() : TempFolder("pelko-store-test-") {}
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

// An earlier run's file stays until the budget needs its room, or it is a week old; the run's
// lock file, which it left as it died, goes with its last file.
TEST(LogStore, AnEarlierRunsFilesStayUntilTheBudgetNeedsThemOrAWeekHasPassed) {
    Folder folder;
    auto leftover = [&](const char* name, std::chrono::hours age) {
        const fs::path file = folder.Path() / name;
        std::ofstream(file, std::ios::binary) << std::string(3000, 'x');
        fs::last_write_time(file, fs::file_time_type::clock::now() - age);
        std::ofstream(LogStore::RunLockOf(file)).put('\n');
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
        EXPECT_FALSE(fs::exists(LogStore::RunLockOf(old)));
        EXPECT_TRUE(fs::exists(recent)) << "kept while there is room";
        EXPECT_TRUE(fs::exists(LogStore::RunLockOf(recent)));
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
        EXPECT_FALSE(fs::exists(LogStore::RunLockOf(recent)));
        EXPECT_EQ(store.Dropped(), 0u) << "an earlier run's file goes before this run's lines";
    }
    EXPECT_TRUE(fs::exists(other)) << "a file that is not a capture is never touched";
}

// The user's own files in the folder (the Open Log dialog starts there) are never taken for
// leftovers, however like the store's their names: only the files of a run whose lock file is
// there are, and a run's lock file stays until its last file goes.
TEST(LogStore, TheUsersOwnFilesInTheFolderAreNeverTakenForLeftovers) {
    const char* const names[] = {
        "pelko-recording.pcap",
        "pelko-20251215-100000.pcap",
        "pelko-20251215-100000-12-00001 (2).pcap",
        "pelko-20251215-100000-12-00001.pcap", // a store's name, with no lock of its run
        "pelko-build.lock",
    };
    Folder folder;
    for (const char* name : names) {
        const fs::path file = folder.Path() / name;
        std::ofstream(file, std::ios::binary) << std::string(3000, 'u');
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
    }
    {
        StoreOptions small{folder.Path(), 4000};
        small.segmentBytes = 1000;
        LogStore store(small);
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(store.Append(Record(std::string(100, 'l'))));
        }
        ASSERT_TRUE(store.Flush());
        EXPECT_GT(store.Dropped(), 0u) << "the budget took this run's lines instead";
    }
    for (const char* name : names) {
        EXPECT_TRUE(fs::exists(folder.Path() / name)) << name;
    }
}

// A leftover that another run removed meanwhile is no longer counted once this run's turn to
// remove it comes: the budget then takes none of this run's lines for it.
TEST(LogStore, ALeftoverRemovedByAnotherRunIsNoLongerCounted) {
    Folder folder;
    const fs::path leftover = folder.Path() / "pelko-20251215-100000-12-00001.pcap";
    std::ofstream(folder.Path() / "pelko-20251215-100000-12.lock").put('\n');
    std::ofstream(leftover, std::ios::binary) << std::string(3000, 'x');
    StoreOptions options{folder.Path(), 8000};
    options.segmentBytes = 1000;
    LogStore store(options);
    ASSERT_EQ(store.UsedBytes(), 3000u + pelko_log::kFileHeaderSize) << "adopted";
    fs::remove(leftover);
    for (int i = 0; i < 400 && store.Dropped() == 0; ++i) {
        ASSERT_TRUE(store.Append(Record(std::string(50, 'v'))));
    }
    ASSERT_TRUE(store.Flush());
    std::uint64_t onDisk = 0;
    for (const fs::path& file : store.Segments()) {
        onDisk += fs::file_size(file);
    }
    EXPECT_EQ(store.UsedBytes(), onDisk);
    EXPECT_GT(onDisk, options.budgetBytes - options.segmentBytes) << "the budget is this run's";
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

#ifndef _WIN32
// A run's lock that this one cannot open for writing (on NFS, where a lock needs it) may be live:
// it counts as held, and its run's files stay. Here a file the user may only read (root drops
// to another user first: modes bind it only then).
TEST(LogStore, ALockFileThatCannotBeOpenedForWritingCountsAsHeld) {
    Folder folder;
    const fs::path where = folder.Path() / "cache";
    fs::create_directory(where);
    fs::permissions(where, fs::perms(0700));
    fs::permissions(folder.Path(), fs::perms(0711));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(where.c_str(), 65534, 65534), 0);
    }
    const fs::path lock = where / "pelko-20251215-100000-12.lock";
    const fs::path capture = where / "pelko-20251215-100000-12-00001.pcap";
    std::ofstream(lock).put('\n');
    std::ofstream(capture, std::ios::binary) << std::string(3000, 'x');
    fs::permissions(lock, fs::perms(0444));
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                               setuid(65534) != 0 || geteuid() == 0)) {
            _exit(100);
        }
        int failed = CRunLock::IsHeld(lock) ? 0 : 1;
        CRunLock::RemoveIfStale(lock);
        StoreOptions small{where, 4000};
        small.segmentBytes = 1000;
        LogStore store(small);
        for (int i = 0; i < 20; ++i) {
            store.Append(Record("line"));
        }
        store.Flush();
        failed |= store.Error().empty() ? 0 : 2;
        _exit(failed);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const int failed = WEXITSTATUS(status);
    ASSERT_NE(failed, 100) << "could not drop to another user";
    EXPECT_EQ(failed & 1, 0) << "not counted as held";
    EXPECT_EQ(failed & 2, 0) << "the other run could not keep its log";
    EXPECT_TRUE(fs::exists(lock)) << "the lock stays";
    EXPECT_TRUE(fs::exists(capture)) << "the run's file is not a leftover";
}

// A sweep that has opened a gone run's lock when the name goes and a new run takes it again (here
// the sweep is held in its open by a lease on the old file) leaves the new run's lock alone.
TEST(LogStore, ASweepRacingANewRunLeavesItsLock) {
    Folder folder;
    const fs::path lock = folder.Path() / "pelko-20251215-100000-12.lock";
    std::ofstream(lock).put('\n'); // a run that is gone
    const int leased = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(leased, 0);
    if (fcntl(leased, F_SETLEASE, F_WRLCK) != 0) {
        close(leased);
        GTEST_SKIP() << "no leases on " << folder.Path();
    }
    // The lease's break is told to this thread alone, which waits for it.
    const f_owner_ex self{F_OWNER_TID, gettid()};
    sigset_t io, before;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    pthread_sigmask(SIG_BLOCK, &io, &before);
    ASSERT_EQ(fcntl(leased, F_SETOWN_EX, &self), 0);
    std::thread sweep([&] { CRunLock::RemoveIfStale(lock); });
    const timespec bound{10, 0};
    const bool opening = sigtimedwait(&io, nullptr, &bound) == SIGIO;
    CRunLock next;
    std::error_code error;
    bool held = false;
    if (opening) {
        fs::remove(lock); // another sweep's
        held = next.Hold(lock, error);
    }
    fcntl(leased, F_SETLEASE, F_UNLCK);
    close(leased);
    sweep.join();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(opening) << "the sweep never opened the lock";
    ASSERT_TRUE(held) << error.message();
    EXPECT_TRUE(fs::exists(lock)) << "the new run's lock was removed";
    EXPECT_TRUE(CRunLock::IsHeld(lock));
}
#endif

// A store made again in the same second by the same process (Clear Log) takes names of its own:
// the old one's may still be there, waiting for a reader to close them on Windows.
TEST(LogStore, AStoreMadeAgainInTheSameSecondTakesNamesOfItsOwn) {
    Folder folder;
    std::string first, second;
    for (int attempt = 0; attempt < 5; ++attempt) {
        fs::path segment;
        std::FILE* reader = nullptr;
        {
            LogStore store({folder.Path(), 1ull << 30});
            ASSERT_TRUE(store.Error().empty()) << store.Error();
            segment = store.Segments().front();
            std::error_code error;
            reader = OpenFile(segment, FileOpen::Read, error); // a save or a search reading it
            ASSERT_NE(reader, nullptr) << error.message();
        }
        LogStore again({folder.Path(), 1ull << 30});
        std::fclose(reader);
        ASSERT_TRUE(again.Error().empty()) << again.Error();
        first = segment.filename().string();
        second = again.Segments().front().filename().string();
        // pelko-YYYYMMDD-HHMMSS-: a second that turned between them proves nothing.
        if (first.compare(0, 22, second, 0, 22) == 0) {
            break;
        }
    }
    EXPECT_NE(first, second);
    EXPECT_NE(LogStore::RunLockOf(first), LogStore::RunLockOf(second));
}

// Two runs at once in one folder (two windows on two local ports): a run's files are its own
// while it lives, however small the other's budget; once it is gone they are leftovers.
TEST(LogStore, ALiveRunsFilesAreNeverTakenForLeftovers) {
    Folder folder;
#ifndef _WIN32
    // A run that dies keeps no lock: its files are leftovers. (Forked before this process has
    // threads of its own.)
    const pid_t child = fork();
    if (child == 0) {
        LogStore store({folder.Path(), 1ull << 30});
        store.Append(Record(std::string(3000, 'k')));
        store.Flush();
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<fs::path> killed = LogStore::CaptureFiles(folder.Path());
    ASSERT_EQ(killed.size(), 1u);
#endif
    auto first = std::make_unique<LogStore>(StoreOptions{folder.Path(), 1ull << 30});
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(first->Append(Record(std::string(200, 'a'))));
    }
    ASSERT_TRUE(first->Flush());
    const std::vector<fs::path> live = first->Segments();
    {
        StoreOptions small{folder.Path(), 4000};
        small.segmentBytes = 1000;
        LogStore second(small);
        for (int i = 0; i < 200; ++i) {
            second.Append(Record("second " + std::to_string(i)));
        }
        second.Flush();
        for (const fs::path& file : live) {
            EXPECT_TRUE(fs::exists(file)) << "the live run's " << file;
        }
        EXPECT_GT(second.Dropped(), 0u) << "the second run made room from its own lines";
#ifndef _WIN32
        EXPECT_FALSE(fs::exists(killed[0])) << "a killed run's file is a leftover";
        EXPECT_FALSE(fs::exists(LogStore::RunLockOf(killed[0]))) << "and its lock file goes";
#endif
    }
    std::vector<LogRecord> read;
    EXPECT_TRUE(first->Read(0, 100, read)) << "the first run reads its whole log back";
    EXPECT_EQ(read.size(), 100u);
    first.reset();
    EXPECT_TRUE(LogStore::CaptureFiles(folder.Path()).empty()) << "a normal end leaves nothing";
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        ADD_FAILURE() << "left behind: " << entry.path();
    }
}

// A user whose folder has characters outside the system's code page keeps the log there too.
TEST(LogStore, AFolderNamedInAnyScriptKeepsTheLog) {
    Folder folder;
    const fs::path where = folder.Path() / fs::path(u8"J\u00f6rg") / fs::path(u8"\u6e2c\u8a66");
    LogStore store({where, 1ull << 30});
    ASSERT_TRUE(store.Error().empty()) << store.Error();
    ASSERT_TRUE(store.Append(Record("hello")));
    ASSERT_TRUE(store.Flush()) << store.Error();
    std::vector<LogRecord> read;
    ASSERT_TRUE(store.Read(0, 1, read));
    EXPECT_EQ(read[0], Record("hello"));
    ASSERT_EQ(LogStore::CaptureFiles(where).size(), 1u);
    EXPECT_EQ(LogStore::ReadFile(LogStore::CaptureFiles(where)[0]).size(), 1u);
}

// Segments are numbered over the run: a name is never used twice, and a run's files sort in
// the order they were written.
TEST(LogStore, SegmentNumbersAreNeverReusedAfterDrops) {
    Folder folder;
    StoreOptions options{folder.Path(), 6000};
    options.segmentBytes = 1000;
    LogStore store(options);
    std::vector<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        store.Append(Record(std::string(50, 's')));
        for (const fs::path& segment : store.Segments()) {
            const std::string name = segment.filename().string();
            if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
                ASSERT_TRUE(seen.empty() || name > seen.back()) << name << " after " << seen.back();
                seen.push_back(name);
            }
        }
    }
    EXPECT_GT(store.Dropped(), 0u);
    EXPECT_GT(seen.size(), store.Segments().size());
}

// A file the system will not remove (open in another program on Windows; here a folder in its
// place) is counted until a later attempt removes it, and the budget is kept meanwhile.
TEST(LogStore, AFileThatCannotBeRemovedIsCountedAndTriedAgain) {
    Folder folder;
    StoreOptions options{folder.Path(), 6000};
    options.segmentBytes = 1000;
    LogStore store(options);
    while (store.Segments().size() < 2) {
        store.Append(Record(std::string(50, 'r')));
    }
    store.Flush();
    const fs::path oldest = store.Segments().front();
    fs::remove(oldest);
    fs::create_directory(oldest);
    std::ofstream(oldest / "held") << "x";
    while (store.Dropped() == 0) {
        store.Append(Record(std::string(50, 'r')));
    }
    store.Flush();
    EXPECT_TRUE(fs::exists(oldest));
    const std::uint64_t stuck = store.UsedBytes();
    std::uint64_t onDisk = 0;
    for (const fs::path& file : store.Segments()) {
        onDisk += fs::file_size(file);
    }
    EXPECT_GT(stuck, onDisk) << "what could not be removed still counts";
    EXPECT_LE(store.UsedBytes(), options.budgetBytes) << "and the budget is kept";
    fs::remove(oldest / "held");
    for (int i = 0; i < 100 && fs::exists(oldest); ++i) {
        store.Append(Record(std::string(50, 'r')));
    }
    EXPECT_FALSE(fs::exists(oldest)) << "tried again as room was made";
}

// A file that cannot be removed as its run ends (open elsewhere; here a folder in its place) keeps
// its run's lock file, unlocked: the next run knows it for a leftover.
TEST(LogStore, AFileLeftAtTheEndIsALeftoverForTheNextRun) {
    Folder folder;
    fs::path stuck;
    {
        StoreOptions options{folder.Path(), 1ull << 30};
        options.segmentBytes = 300;
        LogStore store(options);
        while (store.Segments().size() < 2) {
            store.Append(Record(std::string(50, 'l')));
        }
        store.Flush();
        stuck = store.Segments().front(); // closed
        fs::remove(stuck);
        fs::create_directory(stuck);
        std::ofstream(stuck / "held") << "x";
    }
    EXPECT_TRUE(fs::exists(LogStore::RunLockOf(stuck)));
    fs::remove_all(stuck); // closed at last
    std::ofstream(stuck) << "x";
    fs::last_write_time(stuck, fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
    LogStore next({folder.Path(), 1ull << 30});
    EXPECT_FALSE(fs::exists(stuck)) << "a week-old leftover";
    EXPECT_FALSE(fs::exists(LogStore::RunLockOf(stuck)));
}

// A save holds the records it reads: the budget drops none of them until it is done.
TEST(LogStore, HeldRecordsStayUntilReleased) {
    Folder folder;
    StoreOptions options{folder.Path(), 6000};
    options.segmentBytes = 1000;
    LogStore store(options);
    for (int i = 0; i < 40; ++i) {
        store.Append(Record(std::string(50, 'h')));
    }
    const std::uint64_t first = store.FirstKept();
    const std::uint64_t end = store.Kept();
    store.Hold(first);
    for (int i = 0; i < 200; ++i) {
        store.Append(Record(std::string(50, 'h')));
    }
    EXPECT_EQ(store.FirstKept(), first);
    std::vector<LogRecord> read;
    EXPECT_TRUE(store.Read(first, static_cast<std::size_t>(end - first), read));
    store.Release();
    EXPECT_GT(store.FirstKept(), first);
    EXPECT_LE(store.UsedBytes(), options.budgetBytes);
}

#ifndef _WIN32
// Device traffic is the user's alone: the folder 0700, the files 0600, made new and never
// through a link that someone planted where a file will be.
TEST(LogStore, TheFolderAndItsFilesAreTheUsersAlone) {
    Folder folder;
    const fs::path where = folder.Path() / "cache" / "pelko";
    fs::create_directories(where);
    fs::permissions(where, fs::perms(0755)); // as an earlier version made it
    StoreOptions options{where, 1ull << 30};
    options.segmentBytes = 300;
    LogStore store(options);
    ASSERT_TRUE(store.Error().empty()) << store.Error();
    store.Append(Record("private"));
    store.Flush();
    struct Case {
        fs::path path;
        unsigned mode;
    };
    const Case cases[] = {{where, 0700},
                          {store.Segments()[0], 0600},
                          {LogStore::RunLockOf(store.Segments()[0]), 0600}};
    for (const Case& row : cases) {
        struct stat status {};
        ASSERT_EQ(lstat(row.path.c_str(), &status), 0) << row.path;
        EXPECT_EQ(status.st_mode & 07777, row.mode) << row.path;
    }
    // A link where the next segment will be: refused, not followed.
    const fs::path target = folder.Path() / "target";
    std::string next = store.Segments()[0].string();
    next.replace(next.size() - 10, 5, "00002");
    fs::create_symlink(target, next);
    for (int i = 0; i < 10 && store.Segments().size() < 2; ++i) {
        store.Append(Record("next"));
    }
    EXPECT_FALSE(fs::exists(target)) << "nothing written through the link";
    EXPECT_NE(store.Error().find("00002.pcap: File exists"), std::string::npos) << store.Error();

    // Another user's folder is never taken for the user's own.
    if (geteuid() == 0) {
        const fs::path theirs = folder.Path() / "theirs";
        fs::create_directories(theirs);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        LogStore refused({theirs, 1ull << 30});
        EXPECT_NE(refused.Error().find("Permission denied"), std::string::npos) << refused.Error();
    }
}
#endif
