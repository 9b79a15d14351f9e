// The lines of the read-only, non-wrapping multi-line edit control, from its own text or from a
// line source. Memory holds a sparse index (a character offset every block of lines) and the
// blocks in use; a line's offset is its block's plus the lengths before it in the block. A log
// of a hundred million lines thus costs a few megabytes. Both window backends draw from it.
#pragma once

#include "platform/CString.h"
#include "platform/LogLineSource.h"
#include "platform/logcontrol/TextLines.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

namespace detail {

class LogLines {
public:
    // Measures a line's width in pixels, as it is drawn.
    using Width = std::function<int(std::basic_string_view<TCHAR>)>;

    // What an update did: the lines and characters that went from the start (negative when a
    // notice line came first), and whether text was only added at the end.
    struct Change {
        int linesRemoved = 0;
        INT_PTR charsRemoved = 0;
        bool extended = false;
    };

    LogLines();

    // The control's own text; drops a source.
    Change SetText(const CString& text, const Width& width);
    // Lines from a source (nullptr: the own text again, empty).
    Change SetSource(CLogLineSource* source, const Width& width);
    // The source's lines from `from` on changed or were added.
    Change Update(INT_PTR from, const Width& width);

    INT_PTR Length() const;
    // Lines, counting the empty line after a final CR LF.
    int LineCount() const;
    INT_PTR LineStart(int line) const;
    // The offset of the line's CR LF, or the text's end for the last line.
    INT_PTR LineEnd(int line) const;
    int LineOf(INT_PTR offset) const;
    // A line's text, valid until another block of lines is read.
    std::basic_string_view<TCHAR> Line(int line) const;
    // The character at an offset, line breaks included (0 at the end).
    TCHAR At(INT_PTR offset) const;
    // The text between two offsets; with lineEndChars 1, each line end is given as LF alone.
    CString Range(INT_PTR start, INT_PTR end, int lineEndChars = 2) const;
    CString Text() const { return Range(0, Length()); }

    // Offsets as a reader counts them where a line end is lineEndChars characters (LF alone: 1)
    // rather than the two stored, both ways: the CR is the character left out, so an offset
    // between CR and LF counts as the line's end.
    INT_PTR CountedLength(int lineEndChars) const;
    INT_PTR Counted(INT_PTR offset, int lineEndChars) const;
    INT_PTR Own(INT_PTR counted, int lineEndChars) const;

    // The widest line's width as the view measured it (pixels). Measuring every line costs too
    // much: a line is measured when it has more characters than any before it (it is likely the
    // widest), and any line when it is drawn.
    int Widest() const { return m_widest; }
    // A line drawn at this width; true when it is the widest yet.
    bool Widen(int width);
    // The font changed: every line is measured again.
    void Remeasure(const Width& width);

private:
    struct Block {
        INT_PTR number = -1;
        std::vector<CString> lines;
        std::vector<INT_PTR> starts; // offsets from the block's start, one more than lines
        std::uint64_t used = 0;
    };

    // Forgets all that was read and reads the source again.
    Change Reset(const Width& width);
    CLogLineSource& Source() const { return m_source ? *m_source : m_text; }
    // Reads the source again from this line on; measures lines longer than any before.
    Change Reindex(INT_PTR from, const Width& width);
    const Block& BlockOf(INT_PTR number) const;
    // The source's line number of a shown line, and the offset of a source line's start.
    INT_PTR SourceLine(int line) const { return m_first + line - (m_notice.IsEmpty() ? 0 : 1); }
    INT_PTR SourceStart(INT_PTR line) const;
    INT_PTR NoticeChars() const { return m_notice.IsEmpty() ? 0 : m_notice.GetLength() + 2; }

    mutable TextLines m_text;
    CLogLineSource* m_source = nullptr;
    INT_PTR m_first = 0;
    INT_PTR m_end = 1;
    CString m_notice;
    // The offset of each block's first line, counting from line 0 of the source with a line
    // break after every line, from block m_firstBlock on; and of the end.
    std::deque<INT_PTR> m_blockStarts{0};
    INT_PTR m_firstBlock = 0;
    INT_PTR m_endOffset = 2;
    INT_PTR m_base = 0; // the offset of the first line
    mutable std::vector<Block> m_blocks;
    mutable std::uint64_t m_uses = 0;
    INT_PTR m_longestChars = 0;
    INT_PTR m_longestLine = -1;
    INT_PTR m_longestBound = 0; // the largest longest-line bound of a block sized and read
    int m_widest = 0;
};

} // namespace detail
