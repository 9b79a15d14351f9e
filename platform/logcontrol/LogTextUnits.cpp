#include "platform/logcontrol/LogTextUnits.h"

#include "platform/logcontrol/LogModel.h"

#include <algorithm>

namespace detail {

namespace {

bool IsHighSurrogate(TCHAR c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(TCHAR c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

LogTextUnits::LogTextUnits(const LogLines& lines, TextUnit unit, int pageLines)
    : m_lines(lines), m_unit(unit), m_pageLines(std::max(pageLines, 1)) {}

// A word is what the caret's Ctrl+arrows step over: a run of letters and digits with what
// follows it up to the next one; a line's start always starts one.
bool LogTextUnits::WordStartsAt(INT_PTR offset) const {
    if (offset <= 0) {
        return true;
    }
    if (offset >= Length()) {
        return false;
    }
    const TCHAR before = m_lines.At(offset - 1);
    return before == '\n' || (IsWordCharacter(m_lines.At(offset)) && !IsWordCharacter(before));
}

INT_PTR LogTextUnits::StartOf(INT_PTR offset) const {
    const INT_PTR length = Length();
    offset = std::clamp<INT_PTR>(offset, 0, length);
    switch (m_unit) {
    case TextUnit::Character:
        if (offset == length) {
            return Previous(length);
        }
        // A pair of surrogates is one character, and so is a line break, as it is one step
        // of the caret: no end of a range falls inside either.
        if (offset > 0) {
            const TCHAR at = m_lines.At(offset);
            const TCHAR before = m_lines.At(offset - 1);
            if ((IsLowSurrogate(at) && IsHighSurrogate(before)) || (at == '\n' && before == '\r')) {
                return offset - 1;
            }
        }
        return offset;
    case TextUnit::Word:
        if (offset == length) {
            if (length == 0) {
                return 0;
            }
            --offset;
        }
        while (!WordStartsAt(offset)) {
            --offset;
        }
        return offset;
    case TextUnit::Line:
        return m_lines.LineStart(m_lines.LineOf(offset));
    case TextUnit::Page: {
        const int line = m_lines.LineOf(offset);
        return m_lines.LineStart(line - line % m_pageLines);
    }
    case TextUnit::Document:
        break;
    }
    return 0;
}

INT_PTR LogTextUnits::Next(INT_PTR offset) const {
    const INT_PTR length = Length();
    if (offset >= length) {
        return length;
    }
    offset = std::max<INT_PTR>(offset, 0);
    switch (m_unit) {
    case TextUnit::Character: {
        const TCHAR first = m_lines.At(offset);
        const TCHAR second = offset + 1 < length ? m_lines.At(offset + 1) : 0;
        const bool pair =
            (IsHighSurrogate(first) && IsLowSurrogate(second)) || (first == '\r' && second == '\n');
        return offset + (pair ? 2 : 1);
    }
    case TextUnit::Word:
        do {
            ++offset;
        } while (offset < length && !WordStartsAt(offset));
        return offset;
    case TextUnit::Line:
    case TextUnit::Page: {
        const int step = m_unit == TextUnit::Line ? 1 : m_pageLines;
        const int line = m_lines.LineOf(StartOf(offset)) + step;
        return line < m_lines.LineCount() ? m_lines.LineStart(line) : length;
    }
    case TextUnit::Document:
        break;
    }
    return length;
}

INT_PTR LogTextUnits::Previous(INT_PTR offset) const {
    offset = std::min(offset, Length());
    // The unit before the offset holds the character before it.
    return offset <= 0 ? 0 : StartOf(offset - 1);
}

namespace {

// Walks the log's characters from an offset on, a line at a time.
class LogCursor {
public:
    LogCursor(const LogLines& lines, INT_PTR offset) : m_lines(lines) { Seek(offset); }
    TCHAR Next() {
        if (m_at < m_text.size()) {
            return m_text[m_at++];
        }
        const size_t extra = m_at++ - m_text.size();
        if (m_line + 1 >= m_lines.LineCount()) {
            return 0;
        }
        if (extra == 0) {
            return '\r';
        }
        ++m_line;
        m_text = m_lines.Line(m_line);
        m_at = 0;
        return '\n';
    }

private:
    void Seek(INT_PTR offset) {
        m_line = m_lines.LineOf(offset);
        m_text = m_lines.Line(m_line);
        m_at = static_cast<size_t>(offset - m_lines.LineStart(m_line));
    }
    const LogLines& m_lines;
    int m_line = 0;
    std::basic_string_view<TCHAR> m_text;
    size_t m_at = 0;
};

} // namespace

INT_PTR FindInLog(const LogLines& lines, TextSpan span, std::basic_string_view<TCHAR> text,
                  bool backward, bool ignoreCase) {
    const auto size = static_cast<INT_PTR>(text.size());
    if (size == 0 || span.end - span.start < size) {
        return -1;
    }
    auto same = [&](TCHAR a, TCHAR b) {
        return a == b || (ignoreCase && LowerCase(a) == LowerCase(b));
    };
    auto matchesAt = [&](INT_PTR at) {
        LogCursor cursor(lines, at);
        for (const TCHAR c : text) {
            if (!same(cursor.Next(), c)) {
                return false;
            }
        }
        return true;
    };
    const INT_PTR last = span.end - size;
    // Each line is read once for its first character's candidates; a match is checked in place.
    const int firstLine = lines.LineOf(span.start);
    const int lastLine = lines.LineOf(last);
    for (int k = 0; k <= lastLine - firstLine; ++k) {
        const int line = backward ? lastLine - k : firstLine + k;
        const INT_PTR lineStart = lines.LineStart(line);
        const INT_PTR from = std::max(span.start, lineStart);
        // The characters of the line and its line break.
        const INT_PTR to =
            std::min(last, lineStart + static_cast<INT_PTR>(lines.Line(line).size()) + 1);
        for (INT_PTR j = 0; j <= to - from; ++j) {
            const INT_PTR at = backward ? to - j : from + j;
            if (matchesAt(at)) {
                return at;
            }
        }
    }
    return -1;
}

void ExpandToUnit(TextSpan& span, const LogTextUnits& units) {
    span.start = units.StartOf(span.start);
    span.end = units.Next(span.start);
}

int MoveByUnits(TextSpan& span, const LogTextUnits& units, int count) {
    // Moving by nothing changes nothing, a range that is not a whole unit included.
    if (count == 0) {
        return 0;
    }
    const bool point = span.start == span.end;
    if (!point) {
        ExpandToUnit(span, units);
    }
    INT_PTR at = span.start;
    int moved = 0;
    for (; moved < count; ++moved) {
        const INT_PTR next = units.Next(at);
        if (next == at) {
            break;
        }
        // A whole unit stands only where one starts: at the text's end only an empty last line.
        if (!point && next == units.Length() && units.StartOf(next) != next) {
            break;
        }
        at = next;
    }
    for (; moved > count && at > 0; --moved) {
        at = units.Previous(at);
    }
    span.start = at;
    span.end = point ? at : units.Next(at);
    return moved;
}

int MoveEndByUnits(TextSpan& span, bool end, const LogTextUnits& units, int count) {
    INT_PTR at = end ? span.end : span.start;
    int moved = 0;
    for (; moved < count; ++moved) {
        const INT_PTR next = units.Next(at);
        if (next == at) {
            break;
        }
        at = next;
    }
    for (; moved > count && at > 0; --moved) {
        at = units.Previous(at);
    }
    if (end) {
        span.end = at;
        span.start = std::min(span.start, at);
    } else {
        span.start = at;
        span.end = std::max(span.end, at);
    }
    return moved;
}

} // namespace detail
