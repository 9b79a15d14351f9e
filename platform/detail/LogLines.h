// The text of the read-only, non-wrapping multi-line edit control with an index of its line
// starts. An extended text is indexed only where it was added, so a log of millions of lines
// grows at the cost of its new lines alone. Both window backends draw their log from it.
#pragma once

#include "platform/CString.h"

#include <string_view>
#include <vector>

namespace detail {

class LogLines {
public:
    // Takes the text; returns the first line that may differ from before (0 when the text was
    // replaced, not extended; the widths measured are then void).
    int SetText(const CString& text);
    const CString& Text() const { return m_text; }
    INT_PTR Length() const { return m_text.GetLength(); }

    // Lines, counting the empty line after a final CR LF.
    int LineCount() const { return static_cast<int>(m_starts.size()); }
    INT_PTR LineStart(int line) const { return m_starts[static_cast<size_t>(line)]; }
    // The offset of the line's CR LF, or the text's end for the last line.
    INT_PTR LineEnd(int line) const;
    std::basic_string_view<TCHAR> Line(int line) const;
    std::basic_string_view<TCHAR> Range(INT_PTR start, INT_PTR end) const;
    int LineOf(INT_PTR offset) const;

    // The widest line's width as the view measured it (pixels). Measuring every line costs too
    // much: a line is measured when it has more characters than any before it (it is likely the
    // widest), and any line when it is drawn.
    int Widest() const { return m_widest; }
    // Measures the lines from this one on that are longer than any before; width(line) answers.
    template <class Width> void MeasureFrom(int line, Width width) {
        for (int i = line; i < LineCount(); ++i) {
            const INT_PTR chars = LineEnd(i) - LineStart(i);
            if (chars > m_longestChars) {
                m_longestChars = chars;
                Widen(width(i));
            }
        }
    }
    // A line drawn at this width; true when it is the widest yet.
    bool Widen(int width);
    // The font changed: every width measured so far is void.
    void ForgetWidths();

private:
    CString m_text;
    // Character offsets of the line starts: a log may outgrow 32 bits.
    std::vector<INT_PTR> m_starts{0};
    INT_PTR m_longestChars = 0;
    int m_widest = 0;
};

} // namespace detail
