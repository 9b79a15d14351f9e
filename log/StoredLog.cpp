/*
 * Keeps a numbered run of log records and turns it into display lines. New records go through Add
 * to the store, to two numberings (all lines, received lines) and to an in-memory tail; a
 * capture's records come in batches through StepIndex. Reading goes the other way: GetLines finds
 * a block's first record in the numbering and walks on from there, taking each record from the
 * tail, a save's hold or the disk. A filter adds a bit per record and numberings of its own,
 * filled by scan threads whose findings StepFilter takes in order. Apart from those scans'
 * hand-over, which has a lock and a stop flag, the state has no locking, so its methods belong on
 * one thread.
 */
#include "log/StoredLog.h"

#include "codec/EscapeCodec.h"
#include "log/CaptureIndex.h"
#include "log/LogScan.h"
#include "log/LogStore.h"

#include <algorithm>
#include <bit>
#include <thread>

namespace {

// The most an IPv6 sender goes beyond the sender column: [full eight groups]:65535 and a space.
constexpr INT_PTR kWidestSenderExtra = 48 - 22;
// The newest records held in memory: what a screen shows many times over, and what stays of the
// log when the disk fails. Dropped a block at a time.
constexpr std::size_t kTailBytes = std::size_t{8} << 20;
// A flat charge per record on top of its datagram's buffer, so that a flood of tiny messages also
// reaches the bound: a buffer of 100 bytes counts as 164.
constexpr std::size_t kTailRecordCost = 64;
// After the disk failed, the most messages memory keeps account of that it could not keep (a bit
// each, and their lines' sums): beyond, the oldest of them go, and what the disk holds before.
constexpr std::uint64_t kMostLost = std::uint64_t{1} << 16;
// Records read from the disk at a time.
constexpr std::size_t kReadRecords = 256;
// What a filter's reading hands over at a time, and the most it holds before the window takes it.
constexpr std::size_t kFoundBatch = 4096;
// 262144 findings, or 64 full batches. The bound is tested after a batch went in, so a part can
// pass it by what one hand-over brings.
constexpr std::size_t kFoundHeld = std::size_t{1} << 18;
// The line of a message that could not be kept on disk and is no longer in memory.
const TCHAR kLostLine[] = _T("--- this message could not be kept on disk ---");

INT_PTR BlockStartAfter(std::uint64_t line) {
    return static_cast<INT_PTR>((line + kLogBlockLines - 1) / kLogBlockLines * kLogBlockLines);
}

CString DisplayText(std::span<const std::uint8_t> payload) {
    return EscapeForDisplay(payload.data(), static_cast<int>(payload.size()));
}

} // namespace

CStoredLog::CStoredLog() = default;
// Defined here, where the types the header only declares are complete, as the unique_ptr members
// need. Members go in reverse order of declaration, so m_filter ends its readings before m_source
// goes.
CStoredLog::~CStoredLog() = default;

void CStoredLog::Open(const pelko_log::StoreOptions& options) {
    // A filter stays on, over the new log; its reading of the old one ends before the old
    // store's files go, and those go before the new store counts the folder's room.
    std::unique_ptr<CLogFilter> filter = m_filter ? std::move(m_filter->filter) : nullptr;
    m_filter.reset();
    m_capture = nullptr;
    m_store = nullptr;
    m_source.reset();
    auto store = std::make_unique<pelko_log::LogStore>(options);
    // m_store only points at what m_source owns, so the two are set and cleared together.
    m_store = store.get();
    m_source = std::move(store);
    // Must come before SetFilter, which starts from FirstRecord() and so from the counters cleared
    // here.
    Reset();
    SetFilter(std::move(filter));
}

// Clears what was counted and held, but not the views, the source or the filter: the callers
// replace the last two around this call.
void CStoredLog::Reset() {
    m_all = {};
    m_received = {};
    m_records = 0;
    m_tail.clear();
    m_tailFirst = 0;
    m_tailBytes = 0;
    m_lostOutgoing.clear();
    m_lostFirst = 0;
    m_held = {};
    m_trailer.Empty();
}

// With m_store null the log is not live, and Add and Flush write nothing to disk. The log starts
// empty here; its records come with StepIndex.
void CStoredLog::OpenCapture(std::unique_ptr<pelko_log::CaptureIndex> capture) {
    std::unique_ptr<CLogFilter> filter = m_filter ? std::move(m_filter->filter) : nullptr;
    m_filter.reset();
    m_store = nullptr;
    m_capture = capture.get();
    m_source = std::move(capture);
    Reset();
    SetFilter(std::move(filter));
}

// At least one batch is taken even when the deadline has passed, so repeated calls always get on.
// The clock is read between batches, not within one.
bool CStoredLog::StepIndex(std::chrono::steady_clock::time_point deadline) {
    if (m_capture == nullptr) {
        return false;
    }
    std::vector<LogLineSize> found;
    do {
        found.clear();
        m_capture->Take(found, 16384);
        for (const LogLineSize& message : found) {
            // m_records is the number of the record being counted, so it goes up only afterwards.
            CountBoth(m_all, m_received, m_records, message);
            ++m_records;
        }
        // Nothing is held in memory: every record is read back from the file.
        m_tailFirst = m_records;
    } while (!found.empty() && std::chrono::steady_clock::now() < deadline);
    return m_capture->HasFound();
}

// The filter goes first, as its readings run over the source's files. The numberings and the tail
// stay: without a source the log counts as memory only, and what the tail holds can still be
// shown.
void CStoredLog::Close() {
    m_filter.reset();
    m_store = nullptr;
    m_capture = nullptr;
    m_source.reset();
}

CString CStoredLog::LostLine() {
    return kLostLine;
}

// Says that the disk takes no more, not that it holds nothing: records written before the failure
// can still be read back. NothingOnDisk() is the stronger test.
bool CStoredLog::MemoryOnly() const {
    return !m_source || !m_source->Error().empty();
}

std::uint64_t CStoredLog::DiskEnd() const {
    return m_source ? m_source->Readable() : 0;
}

// A working store that is still empty is not "nothing on disk", since MemoryOnly() is false for
// it. After a failure the test is an empty range: readable up to 300 with 300 the first kept
// leaves nothing.
bool CStoredLog::NothingOnDisk() const {
    return MemoryOnly() && (!m_source || m_source->Readable() <= m_source->FirstKept());
}

// The gap between disk and tail: with the disk readable up to 500 and the tail starting at 900,
// records 500 to 899 are lost. When the disk holds nothing there is no gap, as the log then simply
// begins at the tail.
bool CStoredLog::IsLostRecord(std::uint64_t record) const {
    return !NothingOnDisk() && record >= DiskEnd() && record < m_tailFirst;
}

// The record number of the first entry in m_lostOutgoing; every index into that deque is taken
// from here.
std::uint64_t CStoredLog::LostStart() const {
    return std::max(m_lostFirst, DiskEnd());
}

// Asks memory's own list first, then the copy a save holds. On false, outgoing is left as it was.
// The numbers are unsigned, so each lower bound is tested before it is subtracted.
bool CStoredLog::LostOutgoing(std::uint64_t record, bool& outgoing) const {
    if (record >= LostStart() && record - LostStart() < m_lostOutgoing.size()) {
        outgoing = m_lostOutgoing[static_cast<std::size_t>(record - LostStart())];
        return true;
    }
    if (record >= m_held.lostFirst && record - m_held.lostFirst < m_held.lostOutgoing.size()) {
        outgoing = m_held.lostOutgoing[static_cast<std::size_t>(record - m_held.lostFirst)];
        return true;
    }
    return false;
}

// A binary search, which works because Add appends in rising record order. The pointer leads into
// m_held and is good only until the last Release() empties it.
const pelko_log::LogRecord* CStoredLog::HeldRecord(std::uint64_t record) const {
    const auto& held = m_held.records;
    if (held.empty() || record < held.front().first || record > held.back().first) {
        return nullptr;
    }
    const auto it = std::lower_bound(held.begin(), held.end(), record,
                                     [](const std::pair<std::uint64_t, pelko_log::LogRecord>& entry,
                                        std::uint64_t number) { return entry.first < number; });
    return it != held.end() && it->first == record ? &it->second : nullptr;
}

// Tests whether the block's records overlap the lost ones. With 500 to 899 lost, a block over
// records 450 to 520 does: 450 is below 900 and its end, 521, is above 500. The block must still
// be in the index.
bool CStoredLog::BlockHasLost(const Numbering& numbering, INT_PTR block) const {
    if (!MemoryOnly() || NothingOnDisk() || DiskEnd() >= m_tailFirst) {
        return false;
    }
    const std::size_t index = numbering.Index(block);
    const std::uint64_t first = numbering.firstRecord[index];
    // The end is the next block's first record, so records between two blocks that are no lines
    // here count too. The answer may then be true for a block whose own lines are all there, which
    // costs only the use of its sums.
    const std::uint64_t end =
        index + 1 < numbering.firstRecord.size() ? numbering.firstRecord[index + 1] : m_records;
    return first < m_tailFirst && end > DiskEnd();
}

bool CStoredLog::HoldsIpv6() const {
    return m_capture != nullptr && m_capture->GetProgress().counts.ipv6 > 0;
}

std::string CStoredLog::Error() const {
    return m_source ? m_source->Error() : std::string();
}

void CStoredLog::Count(Numbering& numbering, std::uint64_t record, const LogLineSize& size) {
    // lines counts every line ever numbered and does not shrink when old blocks go, so block
    // numbers stay the same for the life of the log. blocks and firstRecord grow together and
    // share their indexes.
    if (numbering.lines % kLogBlockLines == 0) {
        numbering.blocks.emplace_back();
        numbering.firstRecord.push_back(record);
    }
    if (numbering.lines == 0) {
        numbering.firstTime = size.timeMicros;
    }
    // Stops at 65535 rather than wrap: 70000 cast as it is would become 4464 and lose to shorter
    // lines.
    const auto longest = [](std::uint16_t& most, std::size_t value) {
        most = static_cast<std::uint16_t>(
            std::max<std::size_t>(most, std::min<std::size_t>(value, 0xFFFF)));
    };
    BlockSums& sums = numbering.blocks.back();
    sums.textChars += size.textChars;
    sums.payloadBytes += size.payloadBytes;
    sums.senderExtra = static_cast<std::uint16_t>(sums.senderExtra + size.senderExtra);
    longest(sums.longestText, size.textChars);
    longest(sums.longestPayload, size.payloadBytes);
    sums.sent = static_cast<std::uint16_t>(sums.sent + (size.outgoing ? 1 : 0));
    ++numbering.lines;
}

void CStoredLog::CountBoth(Numbering& all, Numbering& received, std::uint64_t record,
                           const LogLineSize& size) {
    Count(all, record, size);
    if (!size.outgoing) {
        Count(received, record, size);
    }
}

void CStoredLog::Numbering::Trim(std::uint64_t kept) {
    // A block can go once the next one starts at or before the first kept record. With blocks
    // starting at records 0, 100 and 200 and records kept from 150, only the first goes. The last
    // block always stays, because Count adds to blocks.back() while it fills.
    while (firstRecord.size() > 1 && firstRecord[1] <= kept) {
        blocks.pop_front();
        firstRecord.pop_front();
        ++firstBlock;
    }
}

// The new record's number is m_records until that is raised, so counting and filtering come
// before. Only then does the record join the tail, which may push old blocks out, and the indexes
// are trimmed last, to what remains.
void CStoredLog::Add(const CString& text, const pelko_log::LogRecord& record) {
    if (m_store) {
        m_store->Append(record);
    }
    const LogLineSize size =
        MeasureLine(FactsOf(record), static_cast<std::size_t>(text.GetLength()));
    CountBoth(m_all, m_received, m_records, size);
    // The filter decides here only when it has caught up with this very record. Otherwise the
    // record waits for StepFilter, since lines can only be appended in record order.
    if (m_filter && m_filter->decided == m_records && !m_filter->Reading()) {
        Decide(m_records, m_filter->filter->Passes(record), size);
    }
    ++m_records;
    m_tail.push_back(record);
    m_tailBytes += record.datagram.capacity() + kTailRecordCost;
    // Both must hold: the bytes are over the bound and more than two blocks are in memory. So more
    // than a block stays however large the messages are.
    while (m_tailBytes > kTailBytes && m_tail.size() > 2 * kLogBlockLines) {
        // Read once, so that the whole block is dropped under one view of the disk.
        const bool failed = MemoryOnly();
        // Until the system has them, records stay in memory too: a failing disk loses none of
        // them unseen. After a failure, what is not on disk goes, its direction kept.
        if (!failed && m_source && m_tailFirst + kLogBlockLines > m_source->Flushed()) {
            // The tail may grow past its bound meanwhile; the next Add tries again.
            break;
        }
        for (INT_PTR i = 0; i < kLogBlockLines; ++i) {
            const std::uint64_t number = m_tailFirst + static_cast<std::uint64_t>(i);
            const bool onDisk = !failed || (!NothingOnDisk() && number < DiskEnd());
            // With nothing at all on disk no directions are kept: the log begins at the tail, and
            // there are no lost lines to show.
            if (failed && !onDisk && !NothingOnDisk()) {
                m_lostOutgoing.push_back(m_tail.front().outgoing);
            }
            m_tailBytes -= m_tail.front().datagram.capacity() + kTailRecordCost;
            // What a save took and cannot read back from the disk stays with it.
            if (!onDisk && m_held.saves > 0 && number >= m_held.first && number < m_held.end) {
                // The record may be moved out, as it is popped next and its direction and size
                // have been read above.
                m_held.records.emplace_back(number, std::move(m_tail.front()));
            }
            m_tail.pop_front();
        }
        // Moved on only after the whole block: the numbers in the loop are counted from the old
        // value.
        m_tailFirst += kLogBlockLines;
    }
    // Memory's own bound on what it keeps of the messages lost: the store's first record no
    // longer moves once the disk failed.
    if (m_lostOutgoing.size() > kMostLost) {
        const std::size_t gone = m_lostOutgoing.size() - static_cast<std::size_t>(kMostLost);
        // LostStart() has to be read before the erase and gives the old start. With 65636
        // directions from record 500 on, 100 go and the list starts at 600; FirstRecord() then
        // answers 600 too.
        m_lostFirst = LostStart() + gone;
        m_lostOutgoing.erase(m_lostOutgoing.begin(),
                             m_lostOutgoing.begin() + static_cast<std::ptrdiff_t>(gone));
    }
    // The index keeps to what can still be shown.
    const std::uint64_t kept = FirstRecord();
    m_all.Trim(kept);
    m_received.Trim(kept);
    TrimFilter(kept);
}

void CStoredLog::Flush() {
    if (m_store) {
        m_store->Flush();
    }
}

// Each record is looked for in the tail, then in a save's hold, then among the lost, then on disk.
// The order matters: a held record lies in the lost range, yet can still be given whole. The
// record pointer passed to visit is good only during that call.
template <class Visit> void CStoredLog::Walk(std::uint64_t from, Visit visit) {
    const auto factsOf = [](const pelko_log::LogRecord& record) { return FactsOf(record); };
    std::uint64_t record = from;
    while (record < m_records) {
        if (record >= m_tailFirst) {
            for (auto it = m_tail.begin() + static_cast<std::ptrdiff_t>(record - m_tailFirst);
                 it != m_tail.end(); ++it) {
                if (!visit(record++, factsOf(*it), &*it)) {
                    return;
                }
            }
            return;
        }
        if (const pelko_log::LogRecord* held = HeldRecord(record)) {
            if (!visit(record, factsOf(*held), held)) {
                return;
            }
            ++record;
            continue;
        }
        if (IsLostRecord(record)) {
            LogLineFacts facts;
            // Without its direction nobody can tell whether the record is a line in the current
            // views, so the walk ends rather than misnumber what follows.
            if (!LostOutgoing(record, facts.outgoing) ||
                !visit(record, facts, static_cast<const pelko_log::LogRecord*>(nullptr))) {
                return;
            }
            ++record;
            continue;
        }
        // The record is below this end: one at or past DiskEnd() was handled as lost above, so the
        // unsigned subtraction cannot wrap.
        const std::uint64_t end = NothingOnDisk() ? m_tailFirst : std::min(m_tailFirst, DiskEnd());
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kReadRecords, end - record));
        // One buffer serves every walk, so visit must not start another walk: that would clear the
        // records being gone through here.
        m_read.clear();
        if (NothingOnDisk() || count == 0 || !m_source->Read(record, count, m_read)) {
            return;
        }
        std::uint64_t number = record;
        for (const pelko_log::LogRecord& read : m_read) {
            if (!visit(number++, factsOf(read), &read)) {
                return;
            }
        }
        record += count;
    }
}

template <class Visit> void CStoredLog::WalkShown(std::uint64_t from, Visit visit) {
    if (!m_filter) {
        Walk(from, visit);
        return;
    }
    std::uint64_t record = from;
    while (true) {
        record = NextPassed(record);
        if (record >= m_filter->decided) {
            return;
        }
        // A run of records that pass is read in one go.
        std::uint64_t runEnd = record + 1;
        // If records 10, 11, 12 and 20 pass, 10 to 12 make one walk and 20 another. A run ends at
        // 256 records, the size of one read from the disk.
        while (runEnd < m_filter->decided && runEnd - record < kReadRecords && Passed(runEnd)) {
            ++runEnd;
        }
        bool stopped = false;
        std::uint64_t next = record;
        Walk(record, [&](std::uint64_t number, const LogLineFacts& facts,
                         const pelko_log::LogRecord* read) {
            if (number >= runEnd) {
                return false;
            }
            next = number + 1;
            if (!visit(number, facts, read)) {
                stopped = true;
                return false;
            }
            return true;
        });
        // Ending short of the run without visit's wish means a record could not be read. Going on
        // past it would give later records the wrong line numbers.
        if (stopped || next != runEnd) {
            return;
        }
        record = runEnd;
    }
}

// A first record the log no longer keeps is refused unless a save's hold reaches back to it. On
// false, the records read before the gap have already been appended.
bool CStoredLog::ReadRecords(std::uint64_t first, std::size_t count,
                             std::vector<pelko_log::LogRecord>& records) {
    if (first < FirstRecord() && (m_held.saves == 0 || first < m_held.first)) {
        return false;
    }
    std::size_t read = 0;
    if (count > 0) {
        Walk(first,
             [&](std::uint64_t, const LogLineFacts& facts, const pelko_log::LogRecord* record) {
                 if (record != nullptr) {
                     records.push_back(*record);
                 } else {
                     // A new record's datagram is empty, which is what IsLost() tests, and the
                     // direction is all it carries.
                     records.emplace_back().outgoing = facts.outgoing;
                 }
                 return ++read < count;
             });
    }
    return read == count;
}

void CStoredLog::Hold(std::uint64_t first) {
    // Saves at once hold what any of them took.
    if (m_held.saves > 0) {
        // The range only widens while saves overlap: a save from 100 joined by one from 400 still
        // holds from 100.
        first = std::min(first, m_held.first);
    }
    if (m_source) {
        m_source->Hold(first);
    }
    // The lost messages' directions as they stand: memory may let go of them meanwhile.
    const std::uint64_t lostFrom = m_held.lostOutgoing.empty()
                                       ? std::max(first, LostStart())
                                       : std::min(m_held.lostFirst, std::max(first, LostStart()));
    // Only a failed disk that still holds something leaves a lost range; otherwise the range is
    // empty and the loop does nothing.
    const std::uint64_t lostEnd = MemoryOnly() && !NothingOnDisk() ? m_tailFirst : lostFrom;
    std::vector<bool> lost;
    for (std::uint64_t record = lostFrom; record < lostEnd; ++record) {
        bool outgoing = false;
        // Reads m_held.lostOutgoing as well, which is why the new list is built apart and put in
        // place only after the loop. One bit goes in per record, known or not, so a bit's index
        // stays its record less lostFrom.
        LostOutgoing(record, outgoing);
        lost.push_back(outgoing);
    }
    m_held.lostOutgoing = std::move(lost);
    m_held.lostFirst = lostFrom;
    m_held.first = first;
    m_held.end = m_records;
    ++m_held.saves;
}

void CStoredLog::Release() {
    // Only the last of several saves gets past this line, so the source is released once however
    // often it was held. A call with no save under way does nothing.
    if (m_held.saves == 0 || --m_held.saves > 0) {
        return;
    }
    m_held = {};
    if (m_source) {
        m_source->Release();
    }
}

// Three cases: the tail's start when the disk holds nothing; m_lostFirst once memory has given up
// the oldest lost messages, since the log must have no hole; otherwise the store's first kept
// record. A missing source falls under the first.
std::uint64_t CStoredLog::FirstRecord() const {
    if (NothingOnDisk()) {
        return m_tailFirst;
    }
    return m_lostFirst > DiskEnd() ? m_lostFirst : m_source->FirstKept();
}

INT_PTR CStoredLog::First() {
    const Numbering& shown = Shown();
    // The start of the block that the next line belongs to. It caps the result, as rounding up
    // could otherwise go past the end of the log.
    const INT_PTR last = shown.lines / kLogBlockLines * kLogBlockLines;
    const std::uint64_t kept = FirstRecord();
    if (Direct()) {
        return std::min(BlockStartAfter(kept), last);
    }
    // The first block whose lines all are kept.
    const auto it = std::lower_bound(shown.firstRecord.begin(), shown.firstRecord.end(), kept);
    return std::min((shown.firstBlock + static_cast<INT_PTR>(it - shown.firstRecord.begin())) *
                        kLogBlockLines,
                    last);
}

CString CStoredLog::Notice() {
    const INT_PTR first = First();
    CString notice;
    if (m_filter) {
        // Never taken for a device's line: the log says it is filtered before its first line.
        notice = _T("--- only the messages that pass the ");
        notice += m_filter->filter->Describe();
        notice += _T(" are shown ---");
        if (first == 0) {
            return notice;
        }
        notice += _T(" ");
    }
    if (first == 0) {
        return notice;
    }
    CString dropped;
    CString& out = dropped;
    if (NothingOnDisk() || m_lostFirst > DiskEnd()) {
        out.Format(_T("--- %lld earlier lines are not shown: the log could not be kept on ")
                   _T("disk ---"),
                   static_cast<long long>(first));
    } else {
        // The shift turns bytes into MB: 52428800 is shown as 50. There is a source here, as
        // NothingOnDisk() is true without one.
        out.Format(_T("--- %lld earlier lines were dropped to keep the log's files within ")
                   _T("their disk budget of %llu MB ---"),
                   static_cast<long long>(first),
                   static_cast<unsigned long long>(m_source->BudgetBytes() >> 20));
    }
    notice += dropped;
    return notice;
}

// Appends exactly one entry per line from first up to End(), whatever could be read, so the
// caller's lines stay in step. The block of first must still be in the index, so first is not to
// be below First().
void CStoredLog::GetLines(INT_PTR first, int count, std::vector<CString>& lines) {
    const Numbering& shown = Shown();
    const INT_PTR end = std::min(first + count, End());
    const INT_PTR lastShown = std::min(end, shown.lines);
    const std::size_t wanted =
        lines.size() + static_cast<std::size_t>(std::max<INT_PTR>(0, end - first));
    if (first < lastShown) {
        // The previous line's time, when the view counts from it.
        const bool counted = m_views.time == LogTime::SincePrevious && first > First();
        // Starts a line early so that the line before is seen and gives its time. At First() that
        // line's block may be gone, and the first line counts from itself.
        const INT_PTR from = counted ? first - 1 : first;
        const INT_PTR block = from / kLogBlockLines;
        INT_PTR line = block * kLogBlockLines;
        std::int64_t previous = 0;
        bool havePrevious = false;
        // The index knows only where blocks start, so the walk begins there and passes over the
        // lines before first, noting their times.
        WalkShown(shown.firstRecord[shown.Index(block)], [&](std::uint64_t,
                                                             const LogLineFacts& facts,
                                                             const pelko_log::LogRecord* record) {
            if (facts.outgoing && !m_views.sent) {
                return true;
            }
            if (record == nullptr) {
                if (line >= first) {
                    lines.emplace_back(kLostLine);
                }
                // A lost message has no time, so the line after it counts from itself.
                havePrevious = false;
                return ++line < lastShown;
            }
            if (line >= first) {
                // The log's first line counts from itself.
                const std::int64_t reference = m_views.time == LogTime::SinceFirst ? shown.firstTime
                                               : havePrevious                      ? previous
                                                              : facts.timeMicros;
                lines.push_back(
                    FormatLogLine(m_views, facts, DisplayText(facts.payload), reference));
            }
            previous = facts.timeMicros;
            havePrevious = true;
            return ++line < lastShown;
        });
    }
    // The line after the last (empty, or what the trailer says), and lines that could not be
    // read.
    lines.resize(wanted);
    // The trailer is the line numbered shown.lines, one past the last record's. As end never
    // exceeds End(), it is the last entry whenever it is asked for.
    if (!m_trailer.IsEmpty() && first <= shown.lines && end > shown.lines) {
        lines.back() = m_trailer;
    }
}

bool CStoredLog::BlockSize(INT_PTR block, INT_PTR& chars, INT_PTR& longest) {
    const Numbering& shown = Shown();
    if (block < shown.firstBlock || (block + 1) * kLogBlockLines > shown.lines ||
        BlockHasLost(shown, block)) {
        return false;
    }
    const BlockSums& sums = shown.blocks[shown.Index(block)];
    const auto columns = static_cast<INT_PTR>(LogColumnsLength(m_views, 0, false));
    const auto sentMark = static_cast<INT_PTR>(LogColumnsLength({}, 0, true));
    const INT_PTR hexPerByte = m_views.hex ? 3 : 0;
    const INT_PTR senderExtra = m_views.sender ? sums.senderExtra : 0;
    // The longest line is an upper bound. The block's sender sum stands in for a single line's
    // extra but is capped at 26: a sum of 10 counts as 10, a sum of 300 as 26.
    chars = kLogBlockLines * (columns + 2) + sums.textChars + hexPerByte * sums.payloadBytes +
            sentMark * sums.sent + senderExtra;
    // At most: the longest text and the most bytes may be on different lines.
    longest = columns + sums.longestText + hexPerByte * sums.longestPayload +
              (sums.sent > 0 ? sentMark : 0) +
              (m_views.sender ? std::min<INT_PTR>(sums.senderExtra, kWidestSenderExtra) : 0);
    return true;
}

std::uint64_t CStoredLog::RecordOfLine(INT_PTR line) {
    const Numbering& shown = Shown();
    const INT_PTR indexed = shown.firstBlock * kLogBlockLines;
    // The inner max keeps the upper limit from falling below the lower one in an empty log, which
    // std::clamp does not allow.
    line = std::clamp<INT_PTR>(line, indexed, std::max<INT_PTR>(indexed, shown.lines - 1));
    if (Direct() || shown.lines == 0) {
        return static_cast<std::uint64_t>(line);
    }
    const INT_PTR block = line / kLogBlockLines;
    INT_PTR at = block * kLogBlockLines;
    const std::uint64_t record = shown.firstRecord[shown.Index(block)];
    // The answer when the walk cannot get as far as the line: the block's first record.
    std::uint64_t found = record;
    WalkShown(record,
              [&](std::uint64_t number, const LogLineFacts& facts, const pelko_log::LogRecord*) {
                  // The order of the tests counts only shown records: at goes up only when the
                  // record is a line in these views.
                  if ((m_views.sent || !facts.outgoing) && at++ == line) {
                      found = number;
                      return false;
                  }
                  return true;
              });
    return found;
}

INT_PTR CStoredLog::LineOfRecord(std::uint64_t record) {
    const Numbering& shown = Shown();
    if (Direct()) {
        return static_cast<INT_PTR>(std::min<std::uint64_t>(record, m_records));
    }
    // The last block that starts at or before the record, then its lines up to it.
    const auto it = std::upper_bound(shown.firstRecord.begin(), shown.firstRecord.end(), record);
    // The record is older than every indexed block, so the oldest indexed line stands for it.
    if (it == shown.firstRecord.begin()) {
        return shown.firstBlock * kLogBlockLines;
    }
    const auto block = shown.firstBlock + static_cast<INT_PTR>(it - shown.firstRecord.begin()) - 1;
    INT_PTR line = block * kLogBlockLines;
    WalkShown(shown.firstRecord[shown.Index(block)],
              [&](std::uint64_t number, const LogLineFacts& facts, const pelko_log::LogRecord*) {
                  if (number >= record) {
                      return false;
                  }
                  line += (m_views.sent || !facts.outgoing) ? 1 : 0;
                  return true;
              });
    return std::min(line, shown.lines);
}

CStoredLog::Filtered::~Filtered() {
    // Set before the scans are ended: a reading that waits in handOver for its findings to be
    // taken would otherwise not leave its loop, as nobody takes them any more.
    stopping.store(true);
    for (const std::unique_ptr<Part>& part : parts) {
        part->scan.reset();
    }
}

std::vector<pelko_log::StoreSpan> CStoredLog::Snapshot() const {
    return m_source && !NothingOnDisk() ? m_source->Snapshot()
                                        : std::vector<pelko_log::StoreSpan>{};
}

// Replaces the current filter and drops its findings; a null or empty one leaves the log
// unfiltered. This only sets the reading up: lines appear as StepFilter takes the findings.
void CStoredLog::SetFilter(std::unique_ptr<CLogFilter> filter) {
    m_filter.reset();
    if (!filter || filter->IsEmpty()) {
        return;
    }
    m_filter = std::make_unique<Filtered>();
    Filtered& filtered = *m_filter;
    filtered.filter = std::move(filter);
    const std::uint64_t first = FirstRecord();
    filtered.decided = first;
    // Rounded down to a whole word, so that a record's bit is its number modulo 64: first 130
    // gives base 128, and record 130 is bit 2.
    filtered.bitsBase = first / 64 * 64;
    const std::vector<pelko_log::StoreSpan> spans = Snapshot();
    const std::uint64_t end = spans.empty() ? first : spans.back().first + spans.back().records;
    if (end <= first) {
        return;
    }
    // The records on disk are read on threads of their own, a part each; those after them, here.
    filtered.scanEnd = end;
    const std::uint64_t count = end - first;
    const std::uint64_t parts = CLogScan::Parts(count);
    for (std::uint64_t i = 0; i < parts; ++i) {
        // Multiplying before dividing leaves no gap or overlap: 10 records from 100 in 3 parts
        // give 100 to 102, 103 to 105 and 106 to 109.
        const std::uint64_t from = first + count * i / parts;
        const std::uint64_t to = first + count * (i + 1) / parts;
        filtered.parts.push_back(std::make_unique<Filtered::Part>());
        Filtered::Part* part = filtered.parts.back().get();
        part->foundDecided = from;
        struct Reading {
            CLogFilter filter;
            std::vector<Filtered::Passed> batch;
            std::uint64_t next = 0;
        };
        // Shared by the scan's two callbacks. Each part has its own clone of the filter, as the
        // parts run at the same time.
        auto reading = std::make_shared<Reading>();
        reading->filter = filtered.filter->Clone();
        reading->next = from;
        std::atomic<bool>* stopping = &filtered.stopping;
        const auto handOver = [part, reading, stopping] {
            std::unique_lock<std::mutex> lock(part->lock);
            part->found.insert(part->found.end(), reading->batch.begin(), reading->batch.end());
            // Set under the same lock as the findings, so the window never takes records as
            // decided while findings among them are still in the batch.
            part->foundDecided = std::max(part->foundDecided, reading->next);
            part->timedOut = part->timedOut || reading->filter.TimedOut();
            reading->batch.clear();
            // The window takes findings at its pace: a reading waits rather than fill memory.
            while (part->found.size() > kFoundHeld && !stopping->load()) {
                // The lock is let go during the sleep, or StepFilter could not take the findings
                // this waits for.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.lock();
            }
        };
        part->scan = std::make_unique<CLogScan>(
            spans, std::vector<CLogScan::Range>{{from, to}},
            [reading, handOver](std::uint64_t number, const pelko_log::LogRecord& record) {
                if (reading->filter.Passes(record)) {
                    reading->batch.push_back({number, MeasureLine(FactsOf(record))});
                }
                reading->next = number + 1;
                // The second test reports progress when little passes: at records 65535, 131071
                // and so on, even an empty batch is handed over.
                if (reading->batch.size() >= kFoundBatch || (number & 0xFFFF) == 0xFFFF) {
                    handOver();
                }
                return true;
            },
            [reading, handOver, to] {
                // Marks the whole part as decided, including records at its end that did not pass,
                // and hands over the last, partly filled batch.
                reading->next = to;
                handOver();
                return true;
            });
    }
}

bool CStoredLog::FilterBuilding() const {
    return m_filter && (m_filter->Reading() || m_filter->decided < m_records);
}

std::size_t CStoredLog::FilterMemory() const {
    if (!m_filter) {
        return 0;
    }
    const auto numbering = [](const Numbering& n) {
        return n.blocks.size() * sizeof(BlockSums) + n.firstRecord.size() * sizeof(std::uint64_t);
    };
    return m_filter->bits.size() * sizeof(std::uint64_t) + numbering(m_filter->all) +
           numbering(m_filter->received);
}

bool CStoredLog::FilterTimedOut() const {
    return m_filter && (m_filter->timedOut || m_filter->filter->TimedOut());
}

// Records must come in rising order and each passing one once, as every pass appends a line. The
// scans send only those that pass; the others are decided by moving decided past them.
void CStoredLog::Decide(std::uint64_t record, bool passes, const LogLineSize& size) {
    Filtered& filtered = *m_filter;
    filtered.decided = std::max(filtered.decided, record + 1);
    // One the budget dropped meanwhile is no line.
    if (record < filtered.bitsBase || record < FirstRecord()) {
        return;
    }
    if (passes) {
        // Words are added only when a passing record needs them. A decided record beyond the last
        // word simply did not pass.
        while (filtered.bitsBase + filtered.bits.size() * 64 <= record) {
            filtered.bits.push_back(0);
        }
        filtered.bits[(record - filtered.bitsBase) / 64] |= std::uint64_t{1} << (record % 64);
        ++filtered.passed;
        CountBoth(filtered.all, filtered.received, record, size);
    }
    filtered.decided = std::max(filtered.decided, record + 1);
}

bool CStoredLog::Passed(std::uint64_t record) const {
    return FilterDecisions::Passed(m_filter->bits, m_filter->bitsBase, m_filter->decided, record);
}

std::uint64_t CStoredLog::NextPassed(std::uint64_t from) const {
    const Filtered& filtered = *m_filter;
    from = std::max(from, filtered.bitsBase);
    std::size_t word = (from - filtered.bitsBase) / 64;
    if (word >= filtered.bits.size()) {
        return filtered.decided;
    }
    // Clears the bits below from: with base 128 and from 130, bits 0 and 1 go, and a lowest
    // remaining bit of 5 means record 133.
    std::uint64_t bits = filtered.bits[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
        if (++word >= filtered.bits.size()) {
            return filtered.decided;
        }
        bits = filtered.bits[word];
    }
    const std::uint64_t found =
        filtered.bitsBase + word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
    return std::min(found, filtered.decided);
}

void CStoredLog::TrimFilter(std::uint64_t kept) {
    if (!m_filter) {
        return;
    }
    Filtered& filtered = *m_filter;
    // Only whole words go: with base 0 and records kept from 200, three are dropped and the base
    // becomes 192. The base moves even when no words are held, to stay in step with the log.
    while (filtered.bitsBase + 64 <= kept) {
        if (!filtered.bits.empty()) {
            filtered.passed -= static_cast<std::uint64_t>(std::popcount(filtered.bits.front()));
            filtered.bits.pop_front();
        }
        filtered.bitsBase += 64;
    }
    filtered.all.Trim(kept);
    filtered.received.Trim(kept);
}

INT_PTR CStoredLog::ControlLine(INT_PTR line) {
    return std::max<INT_PTR>(0, line - First() + (Notice().IsEmpty() ? 0 : 1));
}

INT_PTR CStoredLog::LineOfControl(INT_PTR controlLine) {
    const INT_PTR noticeLines = Notice().IsEmpty() ? 0 : 1;
    return controlLine < noticeLines ? -1 : First() + controlLine - noticeLines;
}

std::shared_ptr<const FilterDecisions> CStoredLog::Decisions() const {
    if (!m_filter) {
        return nullptr;
    }
    // A copy, so a reader on another thread needs no lock; it does not follow later decisions.
    auto decisions = std::make_shared<FilterDecisions>();
    decisions->bits.assign(m_filter->bits.begin(), m_filter->bits.end());
    decisions->base = m_filter->bitsBase;
    decisions->decided = m_filter->decided;
    return decisions;
}

// A record the filter has not decided yet does not show.
bool CStoredLog::Shows(std::uint64_t record, bool outgoing) const {
    return (m_views.sent || !outgoing) && (!m_filter || Passed(record));
}

bool CStoredLog::StepFilter(std::chrono::steady_clock::time_point deadline) {
    if (!m_filter) {
        return false;
    }
    Filtered& filtered = *m_filter;
    while (filtered.Reading()) {
        Filtered::Part& part = *filtered.parts[filtered.taking];
        std::vector<Filtered::Passed> taken;
        std::uint64_t decided = 0;
        // Asked before the findings are taken. Asked afterwards, it could be true for a batch
        // handed over in between, which would be thrown away with the part.
        const bool done = part.scan->Done();
        {
            std::lock_guard<std::mutex> lock(part.lock);
            // The swap keeps the lock short and empties the part's list, which lets a waiting
            // reading go on.
            taken.swap(part.found);
            decided = part.foundDecided;
            filtered.timedOut = filtered.timedOut || part.timedOut;
        }
        for (const Filtered::Passed& passed : taken) {
            Decide(passed.record, true, passed.size);
        }
        filtered.decided = std::max(filtered.decided, decided);
        // Later parts may have findings ready, but they wait their turn, as lines are numbered in
        // record order.
        if (!done) {
            return true;
        }
        part.scan->Wait();
        filtered.unreadable = filtered.unreadable || part.scan->Failed(FirstRecord());
        part.scan.reset();
        ++filtered.taking;
        if (std::chrono::steady_clock::now() >= deadline) {
            return true;
        }
    }
    filtered.decided = std::max(filtered.decided, filtered.scanEnd);
    // What came after the reading's snapshot, here.
    std::uint64_t from = std::max(filtered.decided, FirstRecord());
    // Records dropped meanwhile count as decided, or the walk would start at ones that are gone.
    filtered.decided = std::max(filtered.decided, from);
    std::size_t visited = 0;
    Walk(from,
         [&](std::uint64_t number, const LogLineFacts& facts, const pelko_log::LogRecord* record) {
             const bool passes = record != nullptr && filtered.filter->Passes(*record);
             Decide(number, passes, MeasureLine(facts));
             // The clock is read once every 256 records. A step therefore decides at least that
             // many, if there are so many to read, even when its deadline has passed.
             return ++visited % 256 != 0 || std::chrono::steady_clock::now() < deadline;
         });
    if (filtered.decided == from && from < m_records) {
        // A record that cannot be read is left out, and the user told.
        filtered.decided = from + 1;
        filtered.unreadable = true;
    }
    return filtered.decided < m_records;
}
