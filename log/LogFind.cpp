/*
 * Finds the next or previous line that matches, a slice of time per call, over records partly on
 * disk and partly in memory. The constructor fixes the views, filter decisions and disk spans, and
 * Plan cuts the records into pieces in the order they are to be searched, those past the starting
 * point's wrap last. Step works through the pieces: disk pieces go to CLogScan readers, each with
 * its own Tester, and memory pieces are read on the calling thread. Step returns true while there
 * is more to do and false once m_found is set or the pieces run out.
 */
#include "log/LogFind.h"

#include "codec/EscapeCodec.h"
#include "log/StoredLog.h"

#include <algorithm>
#include <thread>

namespace {

// Records read back from memory at a time, on the window's thread.
constexpr std::size_t kMemoryRecords = 256;

} // namespace

// Which columns a line has depends on the views, its direction and its family, so the answer is
// worked out once for the four combinations instead of for each record.
CLogFind::Tester::Tester(const LogViews& views, std::int64_t firstTime,
                         std::shared_ptr<const FilterDecisions> filter, CTextMatcher matcher,
                         bool down)
    : m_views(views), m_firstTime(firstTime), m_filter(std::move(filter)),
      m_matcher(std::move(matcher)), m_down(down) {
    for (const bool outgoing : {false, true}) {
        for (const bool ipv6 : {false, true}) {
            m_inColumns[outgoing][ipv6] = CouldStartInColumns(outgoing, ipv6);
        }
    }
}

// Records must come in log order after a Restart, as each shown line leaves its time for the next
// one. Records that the views or the filter keep out leave that time alone.
std::optional<MatchSpan> CLogFind::Tester::Test(std::uint64_t number,
                                                const pelko_log::LogRecord& record) {
    if (CStoredLog::IsLost(record)) {
        // A lost message's line: the next line counts from itself, as the window shows it.
        if (m_views.sent || !record.outgoing) {
            m_havePrevious = false;
        }
        return std::nullopt;
    }
    if ((record.outgoing && !m_views.sent) || (m_filter && !m_filter->Passed(number))) {
        return std::nullopt;
    }
    const std::int64_t reference = m_views.time == LogTime::SinceFirst ? m_firstTime
                                   : m_havePrevious                    ? m_previous
                                                                       : record.timeMicros;
    // Kept before the match is tried: the next line counts from this one even if this one is
    // passed over by its bytes.
    m_previous = record.timeMicros;
    m_havePrevious = true;
    const std::span<const std::uint8_t> payload = PayloadOf(record.datagram);
    // Most lines are told apart by their bytes: a match that cannot begin in the views' columns
    // lies in the text, and the text is made only for a line whose bytes hold one.
    if (!m_inColumns[record.outgoing][record.ipv6] &&
        m_matcher.QuickMatch(payload.data(), payload.size()) == CTextMatcher::Quick::No) {
        return std::nullopt;
    }
    m_text.clear();
    AppendDisplayText(payload.data(), payload.size(), m_text);
    std::basic_string_view<TCHAR> line = m_text;
    // Declared out here because line may become a view into it, and must stay valid for the match
    // below. A received message under the default views is its display text alone and needs no
    // formatting.
    CString formatted;
    if (!(m_views == LogViews{}) || record.outgoing) {
        CString text;
        text.Append(m_text.data(), static_cast<INT_PTR>(m_text.size()));
        const LogLineFacts facts = FactsOf(record);
        formatted = FormatLogLine(m_views, facts, text, reference);
        line = formatted.View();
    }
    // The span nearest the start of the search within the line: the first going down, the last
    // going up.
    return m_down ? m_matcher.Next(line, 0) : m_matcher.Last(line, line.size() + 1);
}

// Looks only at the pattern's first character, as a match may begin in a column and run on into
// the text. A true answer costs no more than the making of the line; a false one lets Test rely on
// the payload's bytes. With digits in the columns, a search for "12" has to make each such line.
bool CLogFind::Tester::CouldStartInColumns(bool outgoing, bool ipv6) const {
    const CString& text = m_matcher.Pattern().text;
    if (text.IsEmpty()) {
        return false;
    }
    const bool matchCase = m_matcher.Pattern().matchCase;
    const TCHAR first = matchCase ? text[0] : CTextMatcher::Fold(text[0]);
    for (const TCHAR c : LogColumnCharacters(m_views, outgoing, ipv6)) {
        if ((matchCase ? c : CTextMatcher::Fold(c)) == first) {
            return true;
        }
    }
    return false;
}

// Without a starting record the whole log is one stretch and nothing counts as wrapped. With one,
// the starting record itself is tried last, so a repeated search moves on from it and comes back
// to it only after all the others.
CLogFind::CLogFind(CStoredLog& log, const FindRequest& request)
    : m_log(log), m_down(request.down), m_spans(log.Snapshot()) {
    const std::uint64_t first = log.FirstRecord();
    const std::uint64_t end = log.Records();
    // The first record not in a disk span. If the last span begins at 1000 and holds 500 records,
    // this is 1500; with no spans all records are read as memory.
    m_diskEnd = m_spans.empty() ? first : m_spans.back().first + m_spans.back().records;
    CString error;
    int offset = 0;
    m_matcher.Set(request.pattern, error, offset);
    m_views = log.Views();
    m_firstTime = log.FirstTime();
    m_filter = log.Decisions();
    // Made only now, since it copies the matcher, views, first time and filter set above. It
    // serves the memory pieces; disk parts get their own.
    m_tester = MakeTester();
    if (!request.from) {
        Plan(first, end, false);
    } else if (m_down) {
        // The upper bound is never below first, as std::clamp requires, even if the log is empty.
        // From record 10 of [0, 100), going down searches [11, 100) and then [0, 11).
        const std::uint64_t from = std::clamp(*request.from, first, std::max(first, end));
        Plan(from + 1, end, false);
        Plan(first, std::min(from + 1, end), true);
    } else {
        // From record 10 of [0, 100), going up searches [0, 10) and then [10, 100), each from its
        // end.
        const std::uint64_t from = std::clamp(*request.from, first, std::max(first, end));
        Plan(first, from, false);
        Plan(from, end, true);
    }
}

CLogFind::~CLogFind() {
    // The readers end before the testers they use.
    for (const std::unique_ptr<DiskPart>& part : m_parts) {
        part->scan.reset();
    }
}

// Each reader needs a tester of its own: the text buffer and the previous time change with every
// record tested.
std::unique_ptr<CLogFind::Tester> CLogFind::MakeTester() const {
    return std::make_unique<Tester>(m_views, m_firstTime, m_filter, m_matcher.Clone(), m_down);
}

// Steps back by line and not by record, because the record before may not be shown. Without a
// value the line counts from itself, as the first line and one after a lost message do.
std::optional<std::int64_t> CLogFind::PreviousTime(std::uint64_t record) {
    if (m_views.time != LogTime::SincePrevious) {
        return std::nullopt;
    }
    const INT_PTR line = m_log.LineOfRecord(record);
    if (line <= m_log.First()) {
        return std::nullopt;
    }
    m_previousRead.clear();
    if (!m_log.ReadRecords(m_log.RecordOfLine(line - 1), 1, m_previousRead) ||
        m_previousRead.empty() || CStoredLog::IsLost(m_previousRead.front())) {
        return std::nullopt;
    }
    return m_previousRead.front().timeMicros;
}

// Cuts the stretch at m_diskEnd. With that at 1500, [1000, 1800) becomes disk [1000, 1500) and
// memory [1500, 1800), disk first going down and memory first going up. A half that comes out
// empty is dropped.
void CLogFind::Plan(std::uint64_t first, std::uint64_t end, bool wrapped) {
    if (first >= end) {
        return;
    }
    m_total += end - first;
    const Piece disk{first, std::min(end, m_diskEnd), true, wrapped};
    const Piece memory{std::max(first, m_diskEnd), end, false, wrapped};
    const Piece inOrder[] = {m_down ? disk : memory, m_down ? memory : disk};
    for (const Piece& piece : inOrder) {
        if (piece.first < piece.end) {
            m_pieces.push_back(piece);
        }
    }
}

// Finished parts are already in m_done and gone from m_parts, so none is counted twice.
std::uint64_t CLogFind::Done() const {
    std::uint64_t visited = m_done;
    for (const std::unique_ptr<DiskPart>& part : m_parts) {
        visited += part->scan ? part->scan->Visited() : 0;
    }
    return visited;
}

// The callbacks keep bare pointers into the DiskPart. It stays at one address while m_parts grows
// or shrinks, as the vector holds only its unique_ptr, but its scan must end before it goes.
bool CLogFind::StartDisk(const Piece& piece) {
    const auto start = [&](std::vector<CLogScan::Range> ranges) {
        auto part = std::make_unique<DiskPart>();
        part->tester = MakeTester();
        // Each range's first line counts from the line before it, as the window shows it.
        auto previous = std::make_shared<std::vector<std::optional<std::int64_t>>>();
        // Read here, before the scan starts, because PreviousTime uses the log and m_previousRead,
        // which the callbacks stay away from.
        for (const CLogScan::Range& range : ranges) {
            previous->push_back(PreviousTime(range.first));
        }
        if (!previous->empty()) {
            part->tester->Restart(previous->front());
        }
        auto at = std::make_shared<std::size_t>(0);
        Tester* tester = part->tester.get();
        std::optional<FoundLine>* found = &part->found;
        const bool down = m_down;
        part->scan = std::make_unique<CLogScan>(
            m_spans, std::move(ranges),
            [tester, found, down](std::uint64_t number, const pelko_log::LogRecord& record) {
                if (const std::optional<MatchSpan> span = tester->Test(number, record)) {
                    *found = FoundLine{number, *span, false};
                    // Going down, the first match ends the scan. Going up, records still come in
                    // rising order within a range, so the scan goes on and a later match replaces
                    // the earlier one.
                    return !down;
                }
                return true;
            },
            [tester, found, previous, at] {
                // Between ranges the tester starts afresh with the next one's previous time; the
                // first range's was set before the scan. A range that held a match is the last one
                // read.
                if (++*at < previous->size()) {
                    tester->Restart((*previous)[*at]);
                }
                return !found->has_value();
            });
        m_parts.push_back(std::move(part));
    };
    if (m_down) {
        // Going down, in parts read at once: the first part (in order) that has a match has
        // the one.
        const std::uint64_t count = piece.end - piece.first;
        const std::uint64_t parts = CLogScan::Parts(count);
        for (std::uint64_t i = 0; i < parts; ++i) {
            // Each part ends where the next begins, so no record is missed or read twice: 10
            // records in 3 parts give [0, 3), [3, 6) and [6, 10).
            start({{piece.first + count * i / parts, piece.first + count * (i + 1) / parts}});
        }
    } else {
        // Going up, a file at a time from the last: the last match of the first file that has
        // one is the one.
        std::vector<CLogScan::Range> ranges;
        for (auto span = m_spans.rbegin(); span != m_spans.rend(); ++span) {
            const std::uint64_t first = std::max(piece.first, span->first);
            const std::uint64_t end = std::min(piece.end, span->first + span->records);
            if (first < end) {
                ranges.emplace_back(first, end);
            }
        }
        start(std::move(ranges));
    }
    return true;
}

// Shrinks the piece as it goes, so the next call resumes where this one stopped. The clock is
// looked at only after a batch, so even a late call moves on. True asks for another call; false
// means a match or the end of the piece.
bool CLogFind::MemoryStep(Piece& piece, std::chrono::steady_clock::time_point deadline) {
    while (piece.first < piece.end) {
        // Records the budget dropped since the search began are passed over.
        piece.first = std::max(piece.first, std::min(piece.end, m_log.FirstRecord()));
        if (piece.first >= piece.end) {
            break;
        }
        const std::uint64_t count =
            std::min<std::uint64_t>(kMemoryRecords, piece.end - piece.first);
        // Going up, batches are taken from the end: [1500, 2100) starts with [1844, 2100). Each is
        // still tested in rising order, so the last match in it is kept.
        const std::uint64_t first = m_down ? piece.first : piece.end - count;
        m_read.clear();
        if (!m_log.ReadRecords(first, static_cast<std::size_t>(count), m_read)) {
            // The search goes on past a failed read: whatever reached m_read is tested, and the
            // piece shrinks by the whole count.
            m_unreadable = true;
        }
        m_tester->Restart(PreviousTime(first));
        std::optional<FoundLine> found;
        for (std::size_t i = 0; i < m_read.size(); ++i) {
            const std::uint64_t number = first + i;
            if (const std::optional<MatchSpan> span = m_tester->Test(number, m_read[i])) {
                found = FoundLine{number, *span, piece.wrapped};
                if (m_down) {
                    break;
                }
            }
        }
        m_done += count;
        if (m_down) {
            piece.first += count;
        } else {
            piece.end -= count;
        }
        if (found) {
            m_found = found;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return true;
        }
    }
    return false;
}

bool CLogFind::Step(std::chrono::steady_clock::time_point deadline) {
    while (m_next < m_pieces.size() && !m_found) {
        Piece& piece = m_pieces[m_next];
        if (piece.disk) {
            // Parts left from an earlier slice mean the readers are already at work and must not
            // be started again.
            if (m_parts.empty()) {
                StartDisk(piece);
            }
            // The parts in order; the window's thread waits for a reader at most until its
            // slice ends.
            while (!m_parts.empty()) {
                // Only the front part is looked at: a match in a later part counts for nothing
                // until the parts before it have ended without one.
                DiskPart& part = *m_parts.front();
                while (!part.scan->Done()) {
                    if (std::chrono::steady_clock::now() >= deadline) {
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // The reader writes found, so it is read only after the wait.
                part.scan->Wait();
                m_unreadable = m_unreadable || part.scan->Failed(m_log.FirstRecord());
                if (part.found) {
                    m_found = part.found;
                    m_found->wrapped = piece.wrapped;
                }
                m_done += part.scan->Visited();
                part.scan.reset();
                m_parts.erase(m_parts.begin());
                if (m_found) {
                    // As in the destructor, the readers still at work end before their testers are
                    // freed.
                    for (const std::unique_ptr<DiskPart>& rest : m_parts) {
                        rest->scan.reset();
                    }
                    m_parts.clear();
                    return false;
                }
            }
            ++m_next;
            continue;
        }
        if (MemoryStep(piece, deadline)) {
            return true;
        }
        // MemoryStep also returns false on a match, and then the loop ends through m_found.
        if (!m_found) {
            ++m_next;
        }
    }
    return false;
}
