#include "platform/logcontrol/LogLines.h"

#include <algorithm>

namespace detail {

namespace {

constexpr INT_PTR B = kLogBlockLines;
// Blocks kept read: more than a tall view shows, and the newest two.
constexpr size_t kCachedBlocks = 48;

} // namespace

LogLines::LogLines() {
    Reset({});
}

LogLines::Change LogLines::SetText(const CString& text, const Width& width) {
    const bool hadSource = m_source != nullptr;
    m_source = nullptr;
    bool extended = false;
    const INT_PTR from = m_text.SetText(text, extended);
    if (hadSource || from == 0) {
        return Reset(width);
    }
    Change change = Reindex(from, width);
    change.extended = extended;
    return change;
}

LogLines::Change LogLines::SetSource(CLogLineSource* source, const Width& width) {
    m_source = source;
    if (source == nullptr && !m_text.Text().IsEmpty()) {
        bool extended = false;
        m_text.SetText(CString(), extended);
    }
    return Reset(width);
}

LogLines::Change LogLines::Reset(const Width& width) {
    m_blocks.clear();
    m_first = m_end = Source().First() / B * B;
    m_firstBlock = m_first / B;
    m_blockStarts = {0};
    m_endOffset = 0;
    m_base = 0;
    m_notice = CString();
    m_longestChars = 0;
    m_longestBound = 0;
    m_longestLine = -1;
    m_widest = 0;
    Reindex(m_first, width);
    return Change{};
}

LogLines::Change LogLines::Update(INT_PTR from, const Width& width) {
    return Reindex(from, width);
}

LogLines::Change LogLines::Reindex(INT_PTR from, const Width& width) {
    CLogLineSource& source = Source();
    const INT_PTR oldFirst = m_first;
    const INT_PTR oldEnd = m_end;
    const INT_PTR oldBase = m_base;
    const INT_PTR oldNoticeChars = NoticeChars();
    const int oldNoticeLines = m_notice.IsEmpty() ? 0 : 1;
    const INT_PTR oldLength = Length();
    // The old last line, if at hand: an extension only adds to it.
    CString oldLast;
    bool oldLastKnown = false;
    if (from >= oldEnd - 1 && oldEnd > oldFirst) {
        for (const Block& block : m_blocks) {
            if (block.number == (oldEnd - 1) / B) {
                oldLast = block.lines[static_cast<size_t>((oldEnd - 1) % B)];
                oldLastKnown = true;
            }
        }
    }

    const INT_PTR first = source.First();
    const INT_PTR end = std::max(source.End(), first + 1);
    m_notice = source.Notice();
    from = std::clamp(std::min(from, oldEnd), first, end - 1);
    const INT_PTR firstBlock = first / B;
    INT_PTR fromBlock = from / B;

    if (firstBlock < m_firstBlock ||
        fromBlock - m_firstBlock >= static_cast<INT_PTR>(m_blockStarts.size()) + 1) {
        // Nothing known stands before the change: index from the new first line.
        m_blockStarts = {m_endOffset};
        m_firstBlock = fromBlock = firstBlock;
    } else {
        // Blocks before the first line are gone; blocks from the change on are read again.
        const auto gone = static_cast<size_t>(firstBlock - m_firstBlock);
        m_blockStarts.erase(m_blockStarts.begin(), m_blockStarts.begin() + gone);
        m_firstBlock = firstBlock;
        const auto keep = static_cast<size_t>(fromBlock - m_firstBlock + 1);
        if (keep > m_blockStarts.size()) {
            m_blockStarts.push_back(m_endOffset);
        }
        m_blockStarts.resize(keep);
    }
    std::erase_if(m_blocks, [&](const Block& block) {
        return block.number < firstBlock || block.number >= fromBlock;
    });
    if (m_longestLine >= from || m_longestLine < first) {
        // The longest line is to be found again among the lines read.
        if (m_longestLine >= from) {
            m_longestChars = 0;
        }
        m_longestLine = -1;
    }

    m_first = first;
    m_end = end;
    const INT_PTR lastBlock = (end - 1) / B;
    std::vector<CString> lines;
    for (INT_PTR number = fromBlock; number <= lastBlock; ++number) {
        lines.clear();
        const INT_PTR start = number * B;
        const INT_PTR begin = std::max(start, first);
        INT_PTR chars = 0;
        INT_PTR longest = 0;
        // Whole blocks the source can size are not read, unless one may hold the longest line;
        // the newest are read, to be drawn.
        if (begin == start && number + 1 < lastBlock && source.BlockSize(number, chars, longest)) {
            if (longest <= std::max(m_longestChars, m_longestBound)) {
                m_blockStarts.push_back(m_blockStarts.back() + chars);
                continue;
            }
            // A bound, not a length: a block under it is not read again for its sake.
            m_longestBound = longest;
        }
        source.GetLines(begin, static_cast<int>(std::min(B, end - start) - (begin - start)), lines);
        Block block;
        block.number = number;
        block.starts.push_back(0);
        // Lines before the first of a block that starts before it count as empty.
        block.lines.resize(static_cast<size_t>(begin - start));
        block.starts.resize(block.lines.size() + 1, 0);
        for (CString& line : lines) {
            const INT_PTR chars = line.GetLength();
            if (chars > m_longestChars) {
                m_longestChars = chars;
                m_longestLine = start + static_cast<INT_PTR>(block.lines.size());
                if (width) {
                    Widen(width(line.View()));
                }
            }
            block.starts.push_back(block.starts.back() + chars + 2);
            block.lines.push_back(std::move(line));
        }
        const INT_PTR next = m_blockStarts.back() + block.starts.back();
        if (number < lastBlock) {
            m_blockStarts.push_back(next);
        } else {
            m_endOffset = next;
        }
        // The newest blocks are the ones drawn while lines arrive.
        if (number + 1 >= lastBlock) {
            block.used = ++m_uses;
            m_blocks.push_back(std::move(block));
        }
    }
    while (m_blocks.size() > kCachedBlocks) {
        m_blocks.erase(
            std::min_element(m_blocks.begin(), m_blocks.end(),
                             [](const Block& a, const Block& b) { return a.used < b.used; }));
    }
    // A block's first line starts where the block does: no need to read it.
    m_base = first % B == 0 ? m_blockStarts.front() : SourceStart(first);

    Change change;
    change.linesRemoved =
        static_cast<int>(first - oldFirst) + oldNoticeLines - (m_notice.IsEmpty() ? 0 : 1);
    change.charsRemoved = m_base - oldBase + oldNoticeChars - NoticeChars();
    const INT_PTR lastFrom = from - first + (m_notice.IsEmpty() ? 0 : 1);
    change.extended =
        change.linesRemoved == 0 && change.charsRemoved == 0 && Length() > oldLength &&
        from == oldEnd - 1 && oldLastKnown &&
        Line(static_cast<int>(lastFrom)).substr(0, static_cast<size_t>(oldLast.GetLength())) ==
            oldLast.View();
    return change;
}

const LogLines::Block& LogLines::BlockOf(INT_PTR number) const {
    for (Block& block : m_blocks) {
        if (block.number == number) {
            block.used = ++m_uses;
            return block;
        }
    }
    if (m_blocks.size() >= kCachedBlocks) {
        m_blocks.erase(
            std::min_element(m_blocks.begin(), m_blocks.end(),
                             [](const Block& a, const Block& b) { return a.used < b.used; }));
    }
    Block block;
    block.number = number;
    const INT_PTR start = number * B;
    const INT_PTR begin = std::max(start, m_first);
    block.lines.resize(static_cast<size_t>(begin - start));
    Source().GetLines(begin, static_cast<int>(std::min(B, m_end - start) - (begin - start)),
                      block.lines);
    // Lines before the first of a block that starts before it count as empty.
    block.starts.assign(static_cast<size_t>(begin - start) + 1, 0);
    for (size_t i = block.starts.size() - 1; i < block.lines.size(); ++i) {
        block.starts.push_back(block.starts.back() + block.lines[i].GetLength() + 2);
    }
    block.used = ++m_uses;
    m_blocks.push_back(std::move(block));
    return m_blocks.back();
}

INT_PTR LogLines::SourceStart(INT_PTR line) const {
    const INT_PTR number = line / B;
    return m_blockStarts[static_cast<size_t>(number - m_firstBlock)] +
           BlockOf(number).starts[static_cast<size_t>(line % B)];
}

INT_PTR LogLines::Length() const {
    return m_endOffset - 2 - m_base + NoticeChars();
}

int LogLines::LineCount() const {
    return static_cast<int>(m_end - m_first) + (m_notice.IsEmpty() ? 0 : 1);
}

INT_PTR LogLines::LineStart(int line) const {
    if (line <= 0 && !m_notice.IsEmpty()) {
        return 0;
    }
    return SourceStart(SourceLine(line)) - m_base + NoticeChars();
}

INT_PTR LogLines::LineEnd(int line) const {
    return LineStart(line) + static_cast<INT_PTR>(Line(line).size());
}

int LogLines::LineOf(INT_PTR offset) const {
    const INT_PTR noticeChars = NoticeChars();
    const int noticeLines = m_notice.IsEmpty() ? 0 : 1;
    if (offset < noticeChars) {
        return 0;
    }
    const INT_PTR at = std::max(offset - noticeChars + m_base, m_base);
    const auto it = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), at);
    const INT_PTR number = m_firstBlock + std::max<INT_PTR>(0, it - m_blockStarts.begin() - 1);
    const Block& block = BlockOf(number);
    const INT_PTR within = at - m_blockStarts[static_cast<size_t>(number - m_firstBlock)];
    const auto last = block.starts.begin() + static_cast<ptrdiff_t>(block.lines.size());
    const INT_PTR index = std::max<INT_PTR>(
        0, std::upper_bound(block.starts.begin(), last, within) - block.starts.begin() - 1);
    const INT_PTR line = std::clamp(number * B + index, m_first, m_end - 1);
    return static_cast<int>(line - m_first) + noticeLines;
}

std::basic_string_view<TCHAR> LogLines::Line(int line) const {
    if (line <= 0 && !m_notice.IsEmpty()) {
        return m_notice.View();
    }
    const INT_PTR source = std::clamp(SourceLine(line), m_first, m_end - 1);
    return BlockOf(source / B).lines[static_cast<size_t>(source % B)].View();
}

TCHAR LogLines::At(INT_PTR offset) const {
    if (offset < 0 || offset >= Length()) {
        return 0;
    }
    const int line = LineOf(offset);
    const auto text = Line(line);
    const auto at = static_cast<size_t>(offset - LineStart(line));
    if (at < text.size()) {
        return text[at];
    }
    return at == text.size() ? TCHAR('\r') : TCHAR('\n');
}

CString LogLines::Range(INT_PTR start, INT_PTR end, int lineEndChars) const {
    const INT_PTR length = Length();
    start = std::clamp<INT_PTR>(start, 0, length);
    end = std::clamp<INT_PTR>(end, start, length);
    CString text;
    text.Preallocate(end - start);
    const int lines = LineCount();
    for (int line = LineOf(start); start < end && line < lines; ++line) {
        const INT_PTR lineStart = LineStart(line);
        const auto chars = Line(line);
        const INT_PTR size = static_cast<INT_PTR>(chars.size());
        const INT_PTR from = start - lineStart;
        const INT_PTR to = std::min(size + (line + 1 < lines ? 2 : 0), end - lineStart);
        if (from < size) {
            text.Append(chars.data() + from, std::min(size, to) - from);
        }
        // CR at the line's size, LF after it: a line end of one character is the LF.
        for (INT_PTR k = std::max(from, size + 2 - lineEndChars); k < to; ++k) {
            text.AppendChar(k == size ? TCHAR('\r') : TCHAR('\n'));
        }
        start = lineStart + to;
    }
    return text;
}

INT_PTR LogLines::CountedLength(int lineEndChars) const {
    return Length() - (2 - lineEndChars) * (LineCount() - 1);
}

INT_PTR LogLines::Counted(INT_PTR offset, int lineEndChars) const {
    offset = std::clamp<INT_PTR>(offset, 0, Length());
    const int line = LineOf(offset);
    // The CRs before the offset are what the count leaves out.
    const INT_PTR crs = line + (line + 1 < LineCount() && offset > LineEnd(line) ? 1 : 0);
    return offset - (2 - lineEndChars) * crs;
}

INT_PTR LogLines::Own(INT_PTR counted, int lineEndChars) const {
    const INT_PTR cut = 2 - lineEndChars;
    counted = std::clamp<INT_PTR>(counted, 0, CountedLength(lineEndChars));
    if (cut == 0) {
        return counted;
    }
    // The line ends before the offset: from below, each guess at most the true count, until the
    // guess holds (a few rounds: each adds the lines the last one skipped).
    INT_PTR line = LineOf(counted);
    for (;;) {
        const INT_PTR next = LineOf(std::min(counted + cut * line, Length()));
        if (next <= line) {
            break;
        }
        line = next;
    }
    INT_PTR own = counted + cut * line;
    // At the LF of a line, which the count does not hold: the next line's start.
    if (line + 1 < LineCount() && own > LineEnd(static_cast<int>(line))) {
        own = LineStart(static_cast<int>(line) + 1);
    }
    return own;
}

bool LogLines::Widen(int width) {
    if (width <= m_widest) {
        return false;
    }
    m_widest = width;
    return true;
}

void LogLines::Remeasure(const Width& width) {
    m_widest = 0;
    // The longest line stands for all: every other is measured as it is drawn.
    if (m_longestLine >= m_first && m_longestLine < m_end && width) {
        const int line = static_cast<int>(m_longestLine - m_first) + (m_notice.IsEmpty() ? 0 : 1);
        Widen(width(Line(line)));
    }
}

} // namespace detail
