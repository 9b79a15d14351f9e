// The log's text units and ranges as a screen reader walks them, on one small text whose lines,
// words and empty lines show every edge.
#include "platform/logcontrol/LogTextUnits.h"

#include "tests/support/MadeLines.h"

#include <gtest/gtest.h>

using detail::TextSpan;
using detail::TextUnit;

namespace {

// 0 "one " 4 "two\r\n" 9 "\r\n" 11 "three\r\n" 18 (an empty last line)
const TCHAR* const kText = _T("one two\r\n\r\nthree\r\n");

struct Units {
    explicit Units(const TCHAR* text) { lines.SetText(CString(text), {}); }
    detail::LogTextUnits Of(TextUnit unit) const { return {lines, unit, 2}; }
    detail::LogLines lines;
};

std::string Describe(TextSpan span) {
    return "[" + std::to_string(span.start) + "," + std::to_string(span.end) + ")";
}

} // namespace

TEST(LogTextUnits, ExpandToTheUnitThatHoldsTheStart) {
    struct Row {
        const TCHAR* text;
        TextUnit unit;
        TextSpan from, to;
    };
    const Row rows[] = {
        {kText, TextUnit::Character, {5, 5}, {5, 6}},
        {kText, TextUnit::Character, {18, 18}, {16, 18}}, // at the end: the last line break
        {kText, TextUnit::Character, {17, 17}, {16, 18}}, // a line break is one character
        {_T("a\U0001F600b"), TextUnit::Character, {2, 2}, {1, 3}}, // a surrogate pair is one
        {kText, TextUnit::Word, {3, 3}, {0, 4}},
        {kText, TextUnit::Word, {5, 12}, {4, 9}},
        {kText, TextUnit::Word, {10, 10}, {9, 11}}, // an empty line is a word of its own
        {kText, TextUnit::Word, {18, 18}, {11, 18}},
        {_T("a,b"), TextUnit::Word, {1, 1}, {0, 2}},
        {kText, TextUnit::Line, {5, 7}, {0, 9}},
        {kText, TextUnit::Line, {10, 10}, {9, 11}},
        {kText, TextUnit::Line, {18, 18}, {18, 18}}, // the empty line after the last break
        {kText, TextUnit::Page, {12, 12}, {11, 18}},
        {kText, TextUnit::Document, {5, 5}, {0, 18}},
        {_T(""), TextUnit::Word, {0, 0}, {0, 0}},
    };
    for (const Row& row : rows) {
        Units units(row.text);
        TextSpan span = row.from;
        detail::ExpandToUnit(span, units.Of(row.unit));
        EXPECT_EQ(span, row.to) << Describe(row.from) << " unit " << static_cast<int>(row.unit)
                                << " gave " << Describe(span);
    }
}

TEST(LogTextUnits, MoveARangeOrAPointByUnitsUpToEitherEnd) {
    struct Row {
        const TCHAR* text;
        TextUnit unit;
        TextSpan from;
        int count;
        TextSpan to;
        int moved;
    };
    const Row rows[] = {
        // A point moves from unit start to unit start, and may rest at the very end.
        {kText, TextUnit::Line, {0, 0}, 2, {11, 11}, 2},
        {kText, TextUnit::Line, {0, 0}, 10, {18, 18}, 3},
        {kText, TextUnit::Line, {12, 12}, -5, {0, 0}, -3},
        {kText, TextUnit::Character, {16, 16}, 5, {18, 18}, 1},
        {kText, TextUnit::Character, {6, 6}, 2, {9, 9}, 2}, // over "o" and a line break
        {_T("a\U0001F600b"), TextUnit::Character, {0, 0}, 2, {3, 3}, 2},
        // A range becomes one unit and stays one; only an empty last line stands at the end.
        {kText, TextUnit::Line, {2, 5}, 1, {9, 11}, 1},
        {kText, TextUnit::Line, {2, 5}, 10, {18, 18}, 3},
        {kText, TextUnit::Line, {12, 13}, -1, {9, 11}, -1},
        {kText, TextUnit::Word, {0, 1}, 1, {4, 9}, 1},
        {kText, TextUnit::Character, {16, 17}, 5, {16, 18}, 0},
        {kText, TextUnit::Document, {3, 4}, 1, {0, 18}, 0},
        {kText, TextUnit::Word, {4, 9}, 0, {4, 9}, 0},
        {kText, TextUnit::Line, {2, 5}, 0, {2, 5}, 0}, // by nothing: not even expanded
    };
    for (const Row& row : rows) {
        Units units(row.text);
        TextSpan span = row.from;
        const int moved = detail::MoveByUnits(span, units.Of(row.unit), row.count);
        EXPECT_EQ(span, row.to) << Describe(row.from) << " by " << row.count << " gave "
                                << Describe(span);
        EXPECT_EQ(moved, row.moved) << Describe(row.from) << " by " << row.count;
    }
}

TEST(LogTextUnits, MoveOneEndAndTheOtherFollowsWhenPassed) {
    struct Row {
        bool end;
        TextUnit unit;
        TextSpan from;
        int count;
        TextSpan to;
        int moved;
    };
    const Row rows[] = {
        {true, TextUnit::Line, {0, 0}, 1, {0, 9}, 1},
        {false, TextUnit::Line, {0, 0}, 2, {11, 11}, 2},
        {true, TextUnit::Word, {4, 9}, -2, {0, 0}, -2},
        {true, TextUnit::Character, {0, 18}, 1, {0, 18}, 0},
        {false, TextUnit::Character, {0, 18}, -1, {0, 18}, 0},
    };
    Units units(kText);
    for (const Row& row : rows) {
        TextSpan span = row.from;
        const int moved = detail::MoveEndByUnits(span, row.end, units.Of(row.unit), row.count);
        EXPECT_EQ(span, row.to) << Describe(row.from) << " end " << row.end << " by " << row.count
                                << " gave " << Describe(span);
        EXPECT_EQ(moved, row.moved);
    }
}

// A reader that counts a line end as one character (LF, as on Linux) gets the text with LF line
// ends, and offsets that map to the log's own and back.
TEST(LogTextUnits, ALineEndCountedAsOneCharacterMapsBothWays) {
    const Units units(kText);
    const detail::LogLines& lines = units.lines;
    EXPECT_EQ(lines.CountedLength(1), 15);
    EXPECT_EQ(lines.CountedLength(2), 18);
    EXPECT_TRUE(lines.Range(0, 18, 1) == _T("one two\n\nthree\n"));
    EXPECT_TRUE(lines.Range(8, 11, 1) == _T("\n\n")) << "from between a CR and its LF";
    struct Row {
        INT_PTR own;
        INT_PTR counted;
    };
    // Own offsets, and what they count as: a CR is the character left out.
    const Row rows[] = {{0, 0}, {7, 7}, {8, 7}, {9, 8}, {11, 9}, {16, 14}, {18, 15}};
    for (const Row& row : rows) {
        EXPECT_EQ(lines.Counted(row.own, 1), row.counted) << row.own;
        EXPECT_EQ(lines.Counted(row.own, 2), row.own) << row.own;
    }
    // Every counted offset is a place in the text, and comes back as itself.
    for (INT_PTR counted = 0; counted <= lines.CountedLength(1); ++counted) {
        const INT_PTR own = lines.Own(counted, 1);
        EXPECT_EQ(lines.Counted(own, 1), counted) << counted;
        EXPECT_EQ(lines.Range(own, own + 1, 2) == _T("\n"), false) << "never between CR and LF";
    }
}

// The same over a long source with a notice before its lines, across its blocks.
TEST(LogTextUnits, CountedOffsetsFollowTheLinesOfALongSource) {
    test::MadeLines made(1000, [](INT_PTR i) {
        CString line;
        line.Format(_T("line %lld"), static_cast<long long>(i));
        return line;
    });
    detail::LogLines lines;
    lines.SetSource(&made, {});
    for (int line : {0, 1, 63, 64, 65, 500, 999, 1000}) {
        const INT_PTR own = lines.LineStart(line);
        const INT_PTR counted = lines.Counted(own, 1);
        EXPECT_EQ(counted, own - line) << line;
        EXPECT_EQ(lines.Own(counted, 1), own) << line;
        if (line < 1000) { // the last line is empty
            EXPECT_EQ(lines.Own(counted + 3, 1), own + 3) << line;
        }
    }
}
