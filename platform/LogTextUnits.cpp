#include "platform/detail/LogTextUnits.h"

#include "platform/detail/LogModel.h"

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
    const auto text = m_lines.Text().View();
    const TCHAR before = text[static_cast<size_t>(offset - 1)];
    return before == '\n' ||
           (IsWordCharacter(text[static_cast<size_t>(offset)]) && !IsWordCharacter(before));
}

INT_PTR LogTextUnits::StartOf(INT_PTR offset) const {
    const INT_PTR length = Length();
    offset = std::clamp<INT_PTR>(offset, 0, length);
    const auto text = m_lines.Text().View();
    switch (m_unit) {
    case TextUnit::Character:
        if (offset == length) {
            return Previous(length);
        }
        // A pair of surrogates is one character, and so is a line break, as it is one step
        // of the caret: no end of a range falls inside either.
        if (offset > 0 && ((IsLowSurrogate(text[static_cast<size_t>(offset)]) &&
                            IsHighSurrogate(text[static_cast<size_t>(offset - 1)])) ||
                           (text[static_cast<size_t>(offset)] == '\n' &&
                            text[static_cast<size_t>(offset - 1)] == '\r'))) {
            return offset - 1;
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
    const auto text = m_lines.Text().View();
    switch (m_unit) {
    case TextUnit::Character: {
        const TCHAR first = text[static_cast<size_t>(offset)];
        const TCHAR second = offset + 1 < length ? text[static_cast<size_t>(offset + 1)] : 0;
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
