// Find in the log: the next (or previous) line whose text, as the views show it, matches, from
// a line on, wrapping around the log's ends once. What is on disk is read on a thread of its
// own; the newest records, in memory, on the window's thread, a slice at a time.
#pragma once

#include "log/LogFilter.h"
#include "log/LogFormatter.h"
#include "log/LogScan.h"
#include "log/StoredLog.h"
#include "log/TextMatcher.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct FindRequest {
    TextPattern pattern;
    bool down = true;
    // The record of the line the search starts after (down) or before (up); none: the whole
    // log, from its first line down or its last line up.
    std::optional<std::uint64_t> from;
};

struct FoundLine {
    std::uint64_t record = 0;
    MatchSpan span; // in the line as shown
    bool wrapped = false;
};

class CLogFind {
public:
    CLogFind(CStoredLog& log, const FindRequest& request);
    ~CLogFind();
    CLogFind(const CLogFind&) = delete;
    CLogFind& operator=(const CLogFind&) = delete;

    // Goes on until the deadline; false once finished.
    bool Step(std::chrono::steady_clock::time_point deadline);
    const std::optional<FoundLine>& Found() const { return m_found; }
    // Some of the lines looked at could not be read (a file cut short, replaced or removed after
    // it was read): what was not found may be among them.
    bool Unreadable() const { return m_unreadable; }
    // Records looked at, of all there are to look at.
    std::uint64_t Done() const;
    std::uint64_t Total() const { return m_total; }

    // Tests the records' lines as the log shows them, in order; used on one thread at a time.
    class Tester {
    public:
        Tester(const LogViews& views, std::int64_t firstTime,
               std::shared_ptr<const FilterDecisions> filter, CTextMatcher matcher, bool down);
        // The record's line, when shown, and where in it the pattern matches (its first match
        // going down, its last going up). Records come in order from a Restart.
        std::optional<MatchSpan> Test(std::uint64_t number, const pelko_log::LogRecord& record);
        // Records from a line on: the time of the line before it, which a Time Since Previous
        // view counts from (none: the line counts from itself).
        void Restart(std::optional<std::int64_t> previous) {
            m_havePrevious = previous.has_value();
            m_previous = previous.value_or(0);
        }

    private:
        // Whether a match could begin in the columns the views put before a line's text.
        bool CouldStartInColumns(bool outgoing, bool ipv6) const;

        LogViews m_views;
        std::int64_t m_firstTime;
        std::shared_ptr<const FilterDecisions> m_filter;
        CTextMatcher m_matcher;
        bool m_down;
        bool m_inColumns[2][2] = {}; // CouldStartInColumns by direction and IPv6 sender
        bool m_havePrevious = false;
        std::int64_t m_previous = 0;
        std::basic_string<TCHAR> m_text;
    };

private:
    struct Piece {
        std::uint64_t first;
        std::uint64_t end;
        bool disk;
        bool wrapped;
    };
    void Plan(std::uint64_t first, std::uint64_t end, bool wrapped);
    bool StartDisk(const Piece& piece);
    bool MemoryStep(Piece& piece, std::chrono::steady_clock::time_point deadline);

    CStoredLog& m_log;
    bool m_down;
    std::vector<pelko_log::StoreSpan> m_spans;
    std::uint64_t m_diskEnd = 0;
    std::vector<Piece> m_pieces;
    std::size_t m_next = 0; // the piece under way
    std::unique_ptr<Tester> MakeTester() const;
    // The time a Time Since Previous view counts a record's line from, as the window shows it.
    std::optional<std::int64_t> PreviousTime(std::uint64_t record);

    // A part of a piece on disk, read on a thread of its own with a tester of its own; what it
    // found is read once it is done.
    struct DiskPart {
        std::unique_ptr<Tester> tester;
        std::optional<FoundLine> found;
        std::unique_ptr<CLogScan> scan;
    };
    LogViews m_views;
    std::int64_t m_firstTime = 0;
    std::shared_ptr<const FilterDecisions> m_filter;
    CTextMatcher m_matcher;
    std::unique_ptr<Tester> m_tester; // of the pieces in memory
    std::vector<std::unique_ptr<DiskPart>> m_parts;
    std::optional<FoundLine> m_found;
    bool m_unreadable = false;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0; // of pieces finished
    std::vector<pelko_log::LogRecord> m_read;
    std::vector<pelko_log::LogRecord> m_previousRead;
};
