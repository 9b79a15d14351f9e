// The series of a log for its graph: the message rate in all and per sender, the numbers the
// devices' lines carry by name (per sender where several send), and the number a capture group
// of the filter's regular expression finds. The records are read on a thread of the graph's own
// into levels (CGraphLevels), never kept as points; the window hands the thread what the log
// gained on each tick. Only received messages count: the graph is of what the devices say.
#pragma once

#include "log/GraphLevels.h"
#include "log/LineNumbers.h"
#include "log/RecordSource.h"
#include "platform/GraphSource.h"
#include "platform/RegularExpression.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CLogScan;

class CGraphData final : public CGraphSource {
public:
    // Past this many, new names make no series (a device that sends changing names).
    static constexpr int kMostSeries = 64;

    // live: messages arrive in the source as the program runs.
    explicit CGraphData(pelko_log::RecordSource& source, bool live = false);
    ~CGraphData();
    CGraphData(const CGraphData&) = delete;
    CGraphData& operator=(const CGraphData&) = delete;

    // A regular expression whose first capture group gives a series named label; before the
    // first Update().
    void SetPattern(const CRegularExpression& expression, const CString& label);
    // On the window's thread: what the log gained goes to the graph's thread. True when what
    // the graph shows changed since the last call.
    bool Update();
    // Whether every record handed over has been taken, and how many were.
    bool CaughtUp() const;
    std::uint64_t Taken() const { return m_taken.load(std::memory_order_relaxed); }
    // Until the records handed over are taken (tests and benches).
    void Wait();
    // Series were dropped for kMostSeries.
    bool SeriesDropped() const;
    // The pattern ran past the engine's limits on a message: its series takes no more.
    bool PatternGaveUp() const;
    std::size_t Memory() const;

    // CGraphSource
    int SeriesCount() override;
    GraphSeriesInfo Series(int index) override;
    bool TimeSpan(std::int64_t& first, std::int64_t& last) override;
    std::int64_t Resolution() override;
    std::int64_t ExactStep(std::int64_t atLeast) override;
    void Columns(int series, std::int64_t from, std::int64_t step, int count,
                 GraphColumn* out) override;
    bool Messages(std::int64_t from, std::int64_t to, std::size_t limit,
                  std::vector<GraphMessage>& out) override;
    bool MessageAt(std::int64_t time, GraphMessage& message) override;
    bool MessageBeside(std::uint64_t number, int step, GraphMessage& message) override;
    bool Live() override { return m_live; }

private:
    struct Sender {
        std::array<std::uint8_t, 16> address{};
        std::uint16_t port = 0;
        bool ipv6 = false;
        auto operator<=>(const Sender&) const = default;
    };
    struct SeriesData {
        GraphSeriesInfo info;
        int sender = -1;  // -1: every sender
        std::string name; // the number's name; empty for a rate
        CGraphLevels levels;
    };
    // What a record gives, before it is put to series.
    struct Reading {
        Sender sender;
        std::vector<LineNumber> numbers;
    };
    struct Reader; // a thread's parser and pattern

    // The record's sender and numbers; false for a record the graph leaves out (sent).
    static bool Read(Reader& reader, const pelko_log::LogRecord& record, Reading& reading);
    // The series a reading feeds, with their values; new ones made when make is true. Under
    // the lock.
    void Resolve(const Reading& reading, bool make, std::vector<std::pair<int, double>>& out);
    int SenderIndex(const Sender& sender, bool make);
    int SeriesIndex(int sender, const std::string& name, GraphKind kind, bool make);
    void Rename();
    CString SenderText(int sender) const;
    void Take(std::uint64_t number, const pelko_log::LogRecord& record);
    // Under the lock: the pattern's series says it stopped, once.
    void NoteGaveUp();
    // The message numbered number, read back; false when it is gone or was sent.
    bool ReadMessage(std::uint64_t number, GraphMessage& message);
    // A record the thread took, read back with its block; null when it is gone.
    const pelko_log::LogRecord* RecordAt(std::uint64_t number);
    // Where the received messages of each kBlock records lie in time: a view's messages and
    // the cursor's neighbours are found from it, whether the times rise or the clock went back.
    static constexpr std::uint64_t kBlock = 1024;
    struct Block {
        std::int64_t least = std::numeric_limits<std::int64_t>::max(); // above most: none
        std::int64_t most = std::numeric_limits<std::int64_t>::min();
    };
    // A block's records still kept, [first, end), and the times of its received ones.
    struct Range {
        std::uint64_t first, end;
        std::int64_t least, most;
    };
    std::vector<Range> BlocksWhere(const std::function<bool(const Block&)>& holds);
    // A message's place in the graph's order: by time, then by its number in the log.
    struct Key {
        std::int64_t time = 0;
        std::uint64_t number = 0;
        auto operator<=>(const Key&) const = default;
    };
    // The received message nearest the pivot above it (or below), in that order.
    bool Neighbour(Key pivot, bool above, Key& found);
    // Records [first, end), the last few blocks read kept: the cursor walks within them.
    const std::vector<pelko_log::LogRecord>* ReadRange(std::uint64_t first, std::uint64_t end);

    pelko_log::RecordSource& m_source;
    bool m_live;
    std::unique_ptr<Reader> m_threadReader; // the graph's thread's
    std::unique_ptr<Reader> m_windowReader; // the window's: messages read back
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<SeriesData>> m_series;
    std::map<std::pair<int, std::string>, int> m_seriesIndex;
    std::vector<Sender> m_senders;
    std::map<Sender, int> m_senderIndex;
    bool m_dropped = false;
    bool m_changed = false;
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
    bool m_any = false;
    // The series of the last reading resolved, on the graph's thread [0] and the window's [1].
    struct Recent {
        int sender = -1;
        int rate = -1;
        std::vector<std::pair<std::string, int>> names;
        bool complete = false; // every one has a series
    };
    Recent m_recent[2];
    CString m_labelText;
    Reading m_reading;                              // the thread's, reused
    Reading m_reading2;                             // the window's
    std::vector<std::pair<int, double>> m_resolved; // the same
    std::deque<Block> m_blocks;
    std::uint64_t m_blocksFrom = 0; // the first record of m_blocks[0]
    std::uint64_t m_takenEnd = 0;   // after the last record the thread took
    // The window's last blocks read: a cursor that walks where the clock went back moves
    // between the blocks before and after the step.
    struct Cached {
        std::uint64_t first = 0, end = 0;
        std::uint64_t used = 0;
        std::vector<pelko_log::LogRecord> records;
    };
    std::array<Cached, 4> m_cached;
    std::uint64_t m_uses = 0;
    std::atomic<bool> m_patternGaveUp{false};
    bool m_patternToldGaveUp = false;
    std::unique_ptr<CLogScan> m_scan;
    std::uint64_t m_handed = 0; // records handed to the thread
    std::atomic<std::uint64_t> m_taken{0};
};
