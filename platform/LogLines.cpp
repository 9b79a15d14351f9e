#include "platform/detail/LogLines.h"

#include <algorithm>

namespace detail {

int LogLines::SetText(const CString& text) {
    const bool extends = m_text.IsSharedPrefixOf(text);
    m_text = text;
    // Only the last old line (it may go on) and the added text need indexing.
    const int first = extends ? LineCount() - 1 : 0;
    if (first == 0) {
        ForgetWidths();
    }
    m_starts.resize(static_cast<size_t>(first) + 1);
    const auto view = m_text.View();
    const size_t length = view.size();
    // A CR at the end of the old text may pair with an LF at the start of the new one.
    for (size_t k = static_cast<size_t>(m_starts.back()); k + 1 < length; ++k) {
        if (view[k] == '\r' && view[k + 1] == '\n') {
            m_starts.push_back(static_cast<INT_PTR>(k + 2));
            ++k;
        }
    }
    return first;
}

INT_PTR LogLines::LineEnd(int line) const {
    return line + 1 < LineCount() ? LineStart(line + 1) - 2 : m_text.GetLength();
}

std::basic_string_view<TCHAR> LogLines::Line(int line) const {
    return Range(LineStart(line), LineEnd(line));
}

std::basic_string_view<TCHAR> LogLines::Range(INT_PTR start, INT_PTR end) const {
    return m_text.View().substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

bool LogLines::Widen(int width) {
    if (width <= m_widest) {
        return false;
    }
    m_widest = width;
    return true;
}

void LogLines::ForgetWidths() {
    m_longestChars = 0;
    m_widest = 0;
}

int LogLines::LineOf(INT_PTR offset) const {
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return static_cast<int>(it - m_starts.begin()) - 1;
}

} // namespace detail
