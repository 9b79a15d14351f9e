// The log on disk: every record appended to a capture file as it is logged, in segments, so
// that the oldest can go when the disk budget is reached. A run that ends normally removes its
// files; a run that did not leaves them, and they stay until the budget needs their room (oldest
// first) or they are a week old. A run holds a lock while it lives: the files of a run that
// still holds one are never taken for leftovers. The lock's file stays until the run's last file
// goes: a file without one is the user's, however like the store's its name. Not thread-safe:
// one thread appends.
#pragma once

#include "log/BackgroundSync.h"
#include "log/CaptureWriter.h"
#include "log/RecordSource.h"
#include "platform/RunLock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace pelko_log {

struct StoreOptions {
    std::filesystem::path folder;
    // The most the folder's captures may take, leftovers of earlier runs included; 0: 10 GB or
    // a quarter of the space free at start, whichever is smaller.
    std::uint64_t budgetBytes = 0;
    std::uint64_t segmentBytes = 64ull << 20; // at most an eighth of the budget
    std::chrono::hours keepLeftovers{24 * 7};
};

class LogStore final : public RecordSource {
public:
    // Opens the folder (made when missing) and its first segment; Error() says when it could
    // not. Leftovers older than keepLeftovers go.
    explicit LogStore(StoreOptions options);
    // A normal end: this run's files go.
    ~LogStore() override;
    LogStore(const LogStore&) = delete;
    LogStore& operator=(const LogStore&) = delete;

    // Keeps the record (held, and handed to the system in large pieces); false once the store
    // cannot write (the record is counted as not kept).
    bool Append(const LogRecord& record);
    // Hands what is held to the system (a killed program loses none of it) and has it written
    // through to the disk on a thread of its own (a power cut loses none of it once done).
    // Called at least once a tick; a failure of the last one shows here or in the next.
    bool Flush();

    // This run's records are numbered from 0 in the order they were kept; those before
    // FirstKept() went for the budget, and Kept() is one past the last. After a failure, those
    // from Readable() on were not written.
    std::uint64_t FirstKept() const override { return m_dropped; }
    std::uint64_t Kept() const { return m_kept; }
    std::uint64_t Readable() const override { return m_error.empty() ? m_kept : m_written; }
    // Records handed to the system: those that outlive a failure of the disk.
    std::uint64_t Flushed() const override { return m_written; }
    // Reads kept records [first, first + count) back, from the disk or from what is held;
    // false when some are gone or cannot be read.
    bool Read(std::uint64_t first, std::size_t count, std::vector<LogRecord>& records) override;
    // Records from first on stay, over the budget if need be, until Release(): a save reads them.
    void Hold(std::uint64_t first) override { m_held = first; }
    void Release() override;

    // The first failure: the file and the system's reason (UTF-8); empty while all is well.
    const std::string& Error() const override { return m_error; }
    // This run's records that the budget took (oldest first), and those never written.
    std::uint64_t Dropped() const { return m_dropped; }
    std::uint64_t NotKept() const { return m_notKept; }
    std::uint64_t Appended() const { return m_appended; }
    std::uint64_t BudgetBytes() const override { return m_budget; }
    // What the folder's captures take as this store counts them: leftovers, this run's files,
    // and files whose removal failed (tried again as room is made).
    std::uint64_t UsedBytes() const { return m_leftoverBytes + m_usedBytes + m_stuckBytes; }
    // This run's segments, oldest first.
    std::vector<std::filesystem::path> Segments() const;
    // The segments' records handed to the system (before Flushed()), oldest first.
    std::vector<StoreSpan> Snapshot() const override;

    // The files a folder holds that are named as a store names its segments, oldest first.
    static std::vector<std::filesystem::path> CaptureFiles(const std::filesystem::path& folder);
    // The lock file of the run a capture file belongs to.
    static std::filesystem::path RunLockOf(const std::filesystem::path& capture);
    // Every whole record of a capture file, in order (a file cut short by a crash: up to the
    // cut).
    static std::vector<LogRecord> ReadFile(const std::filesystem::path& file);

private:
    struct Segment {
        std::filesystem::path path;
        std::uint64_t bytes = 0;
        std::uint64_t records = 0;
        std::uint64_t number = 0; // counted over the run
    };
    // Where a record starts: every kSpotRecords-th record's is kept, the rest are read on
    // from there.
    struct Spot {
        std::uint64_t segment;
        std::uint64_t offset;
    };
    static constexpr std::uint64_t kSpotRecords = 64;

    bool OpenSegment();
    bool Write(const std::vector<std::uint8_t>& bytes);
    void Fail(const std::string& error);
    // Removes the oldest files until the next bytes fit.
    void MakeRoom(std::uint64_t bytes);
    // Removes a file; one the system keeps (open elsewhere on Windows) is counted until a later
    // attempt removes it (false).
    bool Remove(const std::filesystem::path& file, std::uint64_t bytes);
    void RemoveStuck();
    // Adopts the files of earlier runs that are gone; a week old they go now.
    void AdoptLeftovers();
    // Whether a capture file is this run's.
    bool IsOwn(const std::filesystem::path& file) const;
    // Removes the lock file of a gone run once none of its files is left.
    void ForgetRunOf(const std::filesystem::path& file);
    // Bytes of a segment at an offset, from its file or from what is held.
    bool ReadBytes(const Segment& segment, std::uint64_t offset, std::size_t size,
                   std::uint8_t* out);

    StoreOptions m_options;
    std::uint64_t m_budget = 0;
    std::deque<Segment> m_segments; // this run's; the last is open
    struct Leftover {
        std::filesystem::path path;
        std::uint64_t bytes; // as counted when adopted: another run may remove it meanwhile
    };
    std::deque<Leftover> m_leftovers; // earlier runs', oldest first
    std::uint64_t m_leftoverBytes = 0;
    std::uint64_t m_usedBytes = 0; // this run's segments
    struct Stuck {
        std::filesystem::path path;
        std::uint64_t bytes;
    };
    std::deque<Stuck> m_stuck; // removals the system refused
    std::uint64_t m_stuckBytes = 0;
    CRunLock m_lock;
    CaptureWriter m_writer;              // the open segment
    BackgroundSync m_sync;               // its writes through to the disk
    std::vector<std::uint8_t> m_pending; // written at the next Flush, or once large
    std::string m_name;                  // this run's: pelko-YYYYMMDD-HHMMSS-PID[-N]
    std::uint64_t m_dropped = 0;
    std::uint64_t m_notKept = 0;
    std::uint64_t m_appended = 0;
    std::uint64_t m_kept = 0;
    std::uint64_t m_written = 0; // records handed to the system
    std::uint64_t m_held = ~std::uint64_t{0};
    std::uint64_t m_segmentCount = 0;
    std::deque<Spot> m_spots; // of records m_firstSpot * kSpotRecords on
    std::uint64_t m_firstSpot = 0;
    std::FILE* m_reader = nullptr; // the segment last read
    std::uint64_t m_readerSegment = 0;
    std::uint64_t m_readerAt = 0; // where its next read starts
    bool m_unflushed = false;     // the writer holds bytes the reader cannot see yet
    std::string m_error;
};

} // namespace pelko_log
