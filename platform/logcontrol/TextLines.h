// The control's own text, as WM_SETTEXT gives it, served as a line source: the text with an
// index of its line starts. An extended text is indexed only where it was added.
#pragma once

#include "platform/LogLineSource.h"

#include <string_view>

namespace detail {

class TextLines final : public CLogLineSource {
public:
    TextLines() = default;
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // Takes the text; returns the first line that may differ from before (0 when the text was
    // replaced, not extended), and whether it was extended.
    INT_PTR SetText(const CString& text, bool& extended);
    const CString& Text() const { return m_text; }

    INT_PTR First() override { return 0; }
    INT_PTR End() override { return static_cast<INT_PTR>(m_starts.size()); }
    CString Notice() override { return CString(); }
    void GetLines(INT_PTR first, int count, std::vector<CString>& lines) override;

private:
    CString m_text;
    // Character offsets of the line starts, counting the empty line after a final CR LF.
    std::vector<INT_PTR> m_starts{0};
};

} // namespace detail
