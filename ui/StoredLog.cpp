/*
 * Numbers log lines from 0 and hands them out by number, the newest from a deque of display
 * strings, older ones from records read back from the store. Add feeds both, so the two must agree
 * on numbering; Open starts both afresh. Without a working store, the log begins where the deque
 * does.
 */
#include "ui/StoredLog.h"

#include "codec/EscapeCodec.h"
#include "log/LogStore.h"
#include "transport/TerminalDatagram.h"

#include <algorithm>

namespace {

// The newest lines held in memory: what a screen shows many times over, and what stays of the
// log when the disk fails. Dropped a block at a time, so that the first is a block's first.
constexpr INT_PTR kTailChars = INT_PTR{4} << 20;

// Rounds up to a block's first line; a line that is one already stays.
INT_PTR BlockStartAfter(std::uint64_t line) {
    return static_cast<INT_PTR>((line + kLogBlockLines - 1) / kLogBlockLines * kLogBlockLines);
}

} // namespace

// Defined here, where LogStore is complete, because unique_ptr must be able to delete it.
CStoredLog::CStoredLog() = default;
CStoredLog::~CStoredLog() = default;

void CStoredLog::Open(const pelko_log::StoreOptions& options) {
    m_store = std::make_unique<pelko_log::LogStore>(options);
    m_tail.clear();
    m_tailFirst = 0;
    m_tailChars = 0;
    m_count = 0;
}

void CStoredLog::Close() {
    // The tail and the count stay, so the newest lines can still be read.
    m_store.reset();
}

bool CStoredLog::MemoryOnly() const {
    return !m_store || !m_store->Error().empty();
}

std::string CStoredLog::Error() const {
    return m_store ? m_store->Error() : std::string();
}

void CStoredLog::Add(CString line, const pelko_log::LogRecord& record) {
    if (m_store) {
        m_store->Append(record);
    }
    m_tailChars += line.GetLength();
    m_tail.push_back(std::move(line));
    ++m_count;
    // Whole blocks go, so m_tailFirst stays a multiple of kLogBlockLines; more than one block is
    // left even when long lines exceed kTailChars.
    while (m_tailChars > kTailChars && static_cast<INT_PTR>(m_tail.size()) > 2 * kLogBlockLines) {
        for (INT_PTR i = 0; i < kLogBlockLines; ++i) {
            m_tailChars -= m_tail.front().GetLength();
            m_tail.pop_front();
        }
        m_tailFirst += kLogBlockLines;
    }
}

void CStoredLog::Flush() {
    if (m_store) {
        m_store->Flush();
    }
}

INT_PTR CStoredLog::First() {
    if (MemoryOnly()) {
        return m_tailFirst;
    }
    // If the store has dropped one line of the second block and the third is not begun, rounding
    // up would pass the last line; the minimum gives the second block's start, which the tail
    // still holds.
    return std::min(BlockStartAfter(m_store->FirstKept()),
                    m_count / kLogBlockLines * kLogBlockLines);
}

CString CStoredLog::Notice() {
    const INT_PTR first = First();
    CString notice;
    if (first == 0) {
        return notice;
    }
    if (MemoryOnly()) {
        notice.Format(_T("--- %lld earlier lines are not shown: the log could not be kept on ")
                      _T("disk ---"),
                      static_cast<long long>(first));
    } else {
        notice.Format(_T("--- %lld earlier lines were dropped to keep the log's files within ")
                      _T("their disk budget of %llu MB ---"),
                      static_cast<long long>(first),
                      static_cast<unsigned long long>(m_store->BudgetBytes() >> 20));
    }
    return notice;
}

void CStoredLog::GetLines(INT_PTR first, int count, std::vector<CString>& lines) {
    const INT_PTR end = std::min(first + count, End());
    INT_PTR line = first;
    // Lines older than the tail come from the disk, read in one run.
    if (line < std::min(m_tailFirst, end)) {
        const INT_PTR upTo = std::min(m_tailFirst, end);
        std::vector<pelko_log::LogRecord> records;
        if (m_store && m_store->Read(static_cast<std::uint64_t>(line),
                                     static_cast<std::size_t>(upTo - line), records)) {
            for (const pelko_log::LogRecord& record : records) {
                // A datagram shorter than the header gives empty text, not a wrapped length.
                const std::size_t header =
                    std::min(record.datagram.size(), std::size_t{TERMINAL_HEADER_SIZE});
                lines.push_back(
                    EscapeForDisplay(record.datagram.data() + header,
                                     static_cast<int>(record.datagram.size() - header)));
            }
        } else {
            // Blank lines stand in, so later lines keep their places.
            lines.resize(lines.size() + static_cast<size_t>(upTo - line));
        }
        line = upTo;
    }
    // End() counts one line past the last message; it is empty.
    for (; line < end; ++line) {
        lines.push_back(line < m_count ? m_tail[static_cast<size_t>(line - m_tailFirst)]
                                       : CString());
    }
}
