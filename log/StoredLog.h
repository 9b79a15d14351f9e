// The log's lines as the window shows them: each message's line under the views, read back from
// the log's store on disk when scrolled to, the newest also held in memory. Memory keeps an index
// of the store and sums per block of lines, not the log: a view switch re-measures the log from
// those sums. When the store cannot be written, the newest lines go on from memory alone, within
// a bound, after a line that says how many are not kept.
#pragma once

#include "log/CaptureFormat.h"
#include "log/LogFilter.h"
#include "log/LogFormatter.h"
#include "platform/LogLineSource.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pelko_log {
class CaptureIndex;
class LogStore;
class RecordSource;
struct StoreSpan;
struct StoreOptions;
} // namespace pelko_log

class CLogScan;

// Which records a filter passed, as it had decided them at a moment: for a reader on another
// thread, which must test the lines the window shows.
struct FilterDecisions {
    std::vector<std::uint64_t> bits; // of records from base on
    std::uint64_t base = 0;
    std::uint64_t decided = 0;

    bool Passed(std::uint64_t record) const { return Passed(bits, base, decided, record); }
    // A record's bit among words of bits from base on, of the records decided.
    template <class Words>
    static bool Passed(const Words& bits, std::uint64_t base, std::uint64_t decided,
                       std::uint64_t record) {
        if (record < base || record >= decided) {
            return false;
        }
        const std::size_t word = static_cast<std::size_t>((record - base) / 64);
        return word < bits.size() && (bits[word] >> (record % 64) & 1) != 0;
    }
};

class CStoredLog final : public CLogLineSource {
public:
    CStoredLog();
    ~CStoredLog();
    CStoredLog(const CStoredLog&) = delete;
    CStoredLog& operator=(const CStoredLog&) = delete;

    // A new, empty log kept in a new store (the last one's files go); Close() ends it normally.
    void Open(const pelko_log::StoreOptions& options);
    // A capture file to look at: its records are those the index finds, as StepIndex takes them.
    void OpenCapture(std::unique_ptr<pelko_log::CaptureIndex> capture);
    void Close();
    pelko_log::CaptureIndex* Capture() const { return m_capture; }
    // Where the records are read back from (null while closed), and whether messages arrive in
    // it as the program runs (this run's store, not a file opened to be looked at).
    pelko_log::RecordSource* Source() const { return m_source.get(); }
    bool IsLive() const { return m_store != nullptr; }
    // Some message is over IPv6 (of a capture another program took).
    bool HoldsIpv6() const;
    // Takes what the capture's index found, until the deadline; true while it has more found.
    bool StepIndex(std::chrono::steady_clock::time_point deadline);
    // The line after the last: what the log says of its end (empty for none).
    void SetTrailer(const CString& trailer) { m_trailer = trailer; }
    const CString& Trailer() const { return m_trailer; }
    // A message, received or sent: its display text and its whole record.
    void Add(const CString& text, const pelko_log::LogRecord& record);
    // Writes what is held through to the disk.
    void Flush();
    // The store's first failure (UTF-8); empty while all is well.
    std::string Error() const;

    // The lines change with the views; the control is to take the source again.
    void SetViews(const LogViews& views) { m_views = views; }
    const LogViews& Views() const { return m_views; }
    // Only the messages that pass the filter are lines (nullptr: every message). The filter
    // reads the log on a thread of its own; StepFilter takes what it found so far.
    void SetFilter(std::unique_ptr<CLogFilter> filter);
    const CLogFilter* Filter() const { return m_filter ? m_filter->filter.get() : nullptr; }
    // Takes what the filter's reading found, and reads what it left on the window's thread,
    // until the deadline; true while there is more to do.
    bool StepFilter(std::chrono::steady_clock::time_point deadline);
    bool FilterBuilding() const;
    // Of the records the filter decided on, those kept that pass; a pattern that ran away.
    std::uint64_t FilterDecided() const { return m_filter ? m_filter->decided : 0; }
    std::uint64_t FilterPassed() const { return m_filter ? m_filter->passed : 0; }
    bool FilterTimedOut() const;
    // Records the filter could not read (a file cut short, replaced or removed after it was
    // read): it left them out.
    bool FilterUnreadable() const { return m_filter && m_filter->unreadable; }
    // What the filter's lines take in memory: a bit a record, and the sums of its blocks.
    std::size_t FilterMemory() const;
    // What the filter decided so far; null without a filter.
    std::shared_ptr<const FilterDecisions> Decisions() const;
    // Whether a record is one of the log's lines under the views and the filter (as decided).
    bool Shows(std::uint64_t record, bool outgoing) const;
    // The log control's line of a line of the log (its notice comes first), and the other way
    // (-1: the notice).
    INT_PTR ControlLine(INT_PTR line);
    INT_PTR LineOfControl(INT_PTR controlLine);
    // The store's files as far as the system has them, for a reader on another thread.
    std::vector<pelko_log::StoreSpan> Snapshot() const;

    // The first record a line shows, and the line that shows a record or the next shown after
    // it: what keeps a message in view across a view switch.
    std::uint64_t RecordOfLine(INT_PTR line);
    INT_PTR LineOfRecord(std::uint64_t record);
    // Appends records [first, first + count) to records, as far as they can be read; false when
    // some could not (dropped for the budget). A message that could not be kept on disk and is
    // no longer in memory comes as a record without a datagram (IsLost).
    bool ReadRecords(std::uint64_t first, std::size_t count,
                     std::vector<pelko_log::LogRecord>& records);
    static bool IsLost(const pelko_log::LogRecord& record) { return record.datagram.empty(); }
    // The line that stands for a lost message.
    static CString LostLine();
    // The first record that can still be read.
    std::uint64_t FirstRecord() const;
    // Records from first on, up to those logged now, stay readable until Release(): a save reads
    // them. Neither the budget nor memory's bound takes them meanwhile. Each Hold has its Release.
    void Hold(std::uint64_t first);
    void Release();
    // The time Time Since First counts from, in the current views.
    std::int64_t FirstTime() const { return Shown().firstTime; }
    // Blocks of lines the index holds sums of, in both numberings.
    std::size_t IndexedBlocks() const { return m_all.blocks.size() + m_received.blocks.size(); }
    // Records logged, kept or not, and lines in the current views.
    std::uint64_t Records() const { return m_records; }
    INT_PTR Lines() const { return Shown().lines; }

    INT_PTR First() override;
    INT_PTR End() override { return Lines() + 1; }
    CString Notice() override;
    void GetLines(INT_PTR first, int count, std::vector<CString>& lines) override;
    bool BlockSize(INT_PTR block, INT_PTR& chars, INT_PTR& longest) override;

private:
    // What the lines of a block take, whatever the views.
    struct BlockSums {
        std::uint32_t textChars = 0;
        std::uint32_t payloadBytes = 0;
        std::uint16_t longestText = 0;
        std::uint16_t longestPayload = 0;
        std::uint16_t sent = 0;
        // IPv6 senders, wider than the sender column: what they take beyond it.
        std::uint16_t senderExtra = 0;
    };
    // Lines numbered over every record (the sent ones shown) or over the received ones.
    // Blocks whose messages all went for the budget go with them: from firstBlock on.
    struct Numbering {
        std::deque<BlockSums> blocks;
        std::deque<std::uint64_t> firstRecord; // of each block's first line
        INT_PTR firstBlock = 0;
        INT_PTR lines = 0;
        std::int64_t firstTime = 0;

        std::size_t Index(INT_PTR block) const {
            return static_cast<std::size_t>(block - firstBlock);
        }
        // Drops the blocks that hold no record from kept on.
        void Trim(std::uint64_t kept);
    };
    // A new log, without lines.
    void Reset();
    bool MemoryOnly() const;
    // The records the store can read back: all it was given, or after a failure of the disk, those
    // written before it. The rest, once gone from memory, are lost: their lines say so.
    std::uint64_t DiskEnd() const;
    bool NothingOnDisk() const;
    bool IsLostRecord(std::uint64_t record) const;
    // The first lost message memory still knows the direction of.
    std::uint64_t LostStart() const;
    // A lost message's direction, as far as memory or a save's hold knows it.
    bool LostOutgoing(std::uint64_t record, bool& outgoing) const;
    // A record a save holds that memory has let go of; null for none.
    const pelko_log::LogRecord* HeldRecord(std::uint64_t record) const;
    bool BlockHasLost(const Numbering& numbering, INT_PTR block) const;
    // The filter and what it decided: a bit per record, and the lines it leaves.
    struct Filtered {
        std::unique_ptr<CLogFilter> filter;
        std::deque<std::uint64_t> bits; // of records from bitsBase on
        std::uint64_t bitsBase = 0;     // a multiple of 64
        Numbering all;
        Numbering received;
        std::uint64_t decided = 0; // records [0, decided) are decided
        std::uint64_t passed = 0;
        // The reading under way, and what it found that the window has not taken yet.
        struct Passed {
            std::uint64_t record;
            LogLineSize size;
        };
        // The log on disk is read in parts, each on a thread of its own; their findings are
        // taken in order.
        struct Part {
            std::unique_ptr<CLogScan> scan;
            std::mutex lock;
            std::vector<Passed> found;
            std::uint64_t foundDecided = 0;
            bool timedOut = false;
        };
        std::vector<std::unique_ptr<Part>> parts;
        std::size_t taking = 0; // the part whose findings are taken now
        std::uint64_t scanEnd = 0;
        bool timedOut = false;
        bool unreadable = false;
        std::atomic<bool> stopping{false};

        bool Reading() const { return taking < parts.size(); }
        // The readings end before what they hand their findings to.
        ~Filtered();
    };
    const Numbering& Shown() const {
        if (m_filter) {
            return m_views.sent ? m_filter->all : m_filter->received;
        }
        return m_views.sent ? m_all : m_received;
    }
    // Lines are numbered as records are: every record is a line.
    bool Direct() const { return m_views.sent && !m_filter; }
    void Decide(std::uint64_t record, bool passes, const LogLineSize& size);
    bool Passed(std::uint64_t record) const;
    // The next record from `from` on that passes the filter, or the end of what it decided.
    std::uint64_t NextPassed(std::uint64_t from) const;
    void TrimFilter(std::uint64_t kept);
    // A line of the numbering: a record's, of that size.
    static void Count(Numbering& numbering, std::uint64_t record, const LogLineSize& size);
    // Both numberings, or the one with the sent lines alone.
    static void CountBoth(Numbering& all, Numbering& received, std::uint64_t record,
                          const LogLineSize& size);
    // The records from `from` on, in order, while visit returns true (a lost one as null); stops
    // at one that cannot be read. WalkShown passes over those the filter leaves out.
    template <class Visit> void Walk(std::uint64_t from, Visit visit);
    template <class Visit> void WalkShown(std::uint64_t from, Visit visit);

    // Where records are read back from: this run's store (m_store, which records are appended
    // to), or a capture opened to be looked at (m_capture).
    std::unique_ptr<pelko_log::RecordSource> m_source;
    pelko_log::LogStore* m_store = nullptr;
    pelko_log::CaptureIndex* m_capture = nullptr;
    CString m_trailer;
    LogViews m_views;
    Numbering m_all;
    Numbering m_received;
    std::uint64_t m_records = 0;
    std::deque<pelko_log::LogRecord> m_tail; // the newest records, from m_tailFirst on
    std::uint64_t m_tailFirst = 0;
    std::size_t m_tailBytes = 0;
    std::vector<pelko_log::LogRecord> m_read; // records read back, their memory used again
    std::deque<bool> m_lostOutgoing;          // of the lost records, from LostStart() on
    // Past DiskEnd() once memory has let go of the oldest lost messages, and of what the disk
    // holds before them: the log then begins here.
    std::uint64_t m_lostFirst = 0;
    // What the saves under way took that memory has let go of since: the records it held, and
    // the directions of the lost ones.
    struct Held {
        int saves = 0;
        std::uint64_t first = 0;
        std::uint64_t end = 0;
        std::deque<std::pair<std::uint64_t, pelko_log::LogRecord>> records; // in order
        std::vector<bool> lostOutgoing; // of records from lostFirst on
        std::uint64_t lostFirst = 0;
    };
    Held m_held;
    std::unique_ptr<Filtered> m_filter;
};
