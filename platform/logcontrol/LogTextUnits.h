// The units a screen reader walks the log's text by (a character, a word, a line, a page, the
// whole text) and the ranges it moves and stretches by them, as UI Automation's text ranges
// ask; one rule for every accessibility interface of the log.
#pragma once

#include "platform/logcontrol/LogLines.h"

namespace detail {

// The most characters one accessibility call copies: a screen reader reads a line or a page at
// a time, and a call for all of a long log gets its first megabyte or so, not a gigabyte.
constexpr INT_PTR kMostAccessibleText = INT_PTR{1} << 19;

enum class TextUnit { Character, Word, Line, Page, Document };

class LogTextUnits {
public:
    // A page is as many lines as the view shows.
    LogTextUnits(const LogLines& lines, TextUnit unit, int pageLines);

    // The start of the unit that holds the offset; at the text's end, of the last unit (an empty
    // line after a final line break is a line of its own).
    INT_PTR StartOf(INT_PTR offset) const;
    // The first unit start after the offset, or the text's end.
    INT_PTR Next(INT_PTR offset) const;
    // The last unit start before the offset, or 0.
    INT_PTR Previous(INT_PTR offset) const;
    INT_PTR Length() const { return m_lines.Length(); }

private:
    bool WordStartsAt(INT_PTR offset) const;

    const LogLines& m_lines;
    TextUnit m_unit;
    int m_pageLines;
};

// A range of the text: [start, end).
struct TextSpan {
    INT_PTR start = 0;
    INT_PTR end = 0;
    bool operator==(const TextSpan&) const = default;
};

// Where text first (or last) stands within the span, read in place line by line; -1 when it
// does not. Line breaks in the text match the log's CR LF.
INT_PTR FindInLog(const LogLines& lines, TextSpan span, std::basic_string_view<TCHAR> text,
                  bool backward, bool ignoreCase);

// The range becomes the one unit that holds its start.
void ExpandToUnit(TextSpan& span, const LogTextUnits& units);
// Moves the range by count units, as UI Automation's Move does: an empty range moves as a point
// from unit start to unit start; any other becomes one unit first and stays one. Returns the
// units it moved (fewer at either end of the text).
int MoveByUnits(TextSpan& span, const LogTextUnits& units, int count);
// Moves one end by count unit starts; the other end follows when passed. Returns the units it
// moved.
int MoveEndByUnits(TextSpan& span, bool end, const LogTextUnits& units, int count);

} // namespace detail
