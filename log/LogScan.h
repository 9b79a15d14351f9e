// A job over the log's records on a thread of its own: it reads the store's files with large
// sequential reads, apart from the window's thread, which goes on meanwhile, watches how far the
// job is and can stop it at once.
#pragma once

#include "log/CaptureFormat.h"
#include "log/RecordSource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

class CLogScan {
public:
    // A record and its number; false stops the job.
    using Visit = std::function<bool(std::uint64_t, const pelko_log::LogRecord&)>;
    // Called after each range; false stops the job.
    using RangeDone = std::function<bool()>;
    using Range = std::pair<std::uint64_t, std::uint64_t>; // [first, end)

    // Reads the ranges in order, each record of each in order, from the files as the snapshot
    // gives them. Records the snapshot does not hold are passed over.
    CLogScan(std::vector<pelko_log::StoreSpan> spans, std::vector<Range> ranges, Visit visit,
             RangeDone rangeDone = {});
    // Stops the job and waits for it.
    ~CLogScan();
    CLogScan(const CLogScan&) = delete;
    CLogScan& operator=(const CLogScan&) = delete;

    bool Done() const { return m_done.load(std::memory_order_acquire); }
    void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    void Wait();
    // Records read so far, of Total().
    std::uint64_t Visited() const { return m_visited.load(std::memory_order_relaxed); }
    std::uint64_t Total() const { return m_total; }
    // Whether records from `kept` on could not be read (a file cut short, replaced or removed
    // after the snapshot): they were passed over. Asked once the job is done; those before the
    // log's first kept record went for the budget meanwhile, which is no failure.
    bool Failed(std::uint64_t kept = 0) const {
        return m_unreadEnd.load(std::memory_order_acquire) > kept;
    }

    // How many parts, each read on a thread of its own, a stretch of records is read in: a long
    // one in as many as the machine has cores for, up to two.
    static std::uint64_t Parts(std::uint64_t records);

    // Reads records [first, end) of the snapshot's files in order on the calling thread. False
    // when some could not be read: unreadEnd is then the end of the last of them.
    static bool Read(const std::vector<pelko_log::StoreSpan>& spans, std::uint64_t first,
                     std::uint64_t end, const std::atomic<bool>& cancel,
                     std::atomic<std::uint64_t>& visited, const Visit& visit, bool& stopped,
                     std::uint64_t& unreadEnd);

private:
    void Run();

    std::vector<pelko_log::StoreSpan> m_spans;
    std::vector<Range> m_ranges;
    Visit m_visit;
    RangeDone m_rangeDone;
    std::uint64_t m_total = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::atomic<std::uint64_t> m_unreadEnd{0}; // of the last records not read; 0: none
    std::atomic<std::uint64_t> m_visited{0};
    std::thread m_thread;
};
