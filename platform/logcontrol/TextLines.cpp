#include "platform/logcontrol/TextLines.h"

namespace detail {

INT_PTR TextLines::SetText(const CString& text, bool& extended) {
    extended = m_text.IsSharedPrefixOf(text) && text.GetLength() > m_text.GetLength();
    const bool keeps = m_text.IsSharedPrefixOf(text);
    m_text = text;
    // Only the last old line (it may go on) and the added text need indexing.
    const INT_PTR first = keeps ? End() - 1 : 0;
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

void TextLines::GetLines(INT_PTR first, int count, std::vector<CString>& lines) {
    const auto view = m_text.View();
    for (INT_PTR line = first; line < first + count && line < End(); ++line) {
        const INT_PTR start = m_starts[static_cast<size_t>(line)];
        const INT_PTR end = line + 1 < End() ? m_starts[static_cast<size_t>(line) + 1] - 2
                                             : static_cast<INT_PTR>(view.size());
        lines.emplace_back(view.data() + start, end - start);
    }
}

} // namespace detail
