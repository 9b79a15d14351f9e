// What Find and Filter look for in a line: a text, whole words or not, in either case or only in
// the case typed, or a regular expression. Lines are the log's display text: each character one
// byte of a message (Latin-1), so that case is folded for those letters.
#pragma once

#include "platform/CString.h"
#include "platform/RegularExpression.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TextPattern {
    CString text;
    bool regex = false;
    bool matchCase = false;
    bool wholeWord = false;
};

struct MatchSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

class CTextMatcher {
public:
    using View = std::basic_string_view<TCHAR>;

    // False, with the engine's reason and the offset in the pattern it points at, for a
    // regular expression the engine refuses (or when there is no engine).
    bool Set(const TextPattern& pattern, CString& error, int& offset);
    const TextPattern& Pattern() const { return m_pattern; }

    // The first match that starts at or after from.
    std::optional<MatchSpan> Next(View text, std::size_t from = 0);
    // The last match that starts before `before`.
    std::optional<MatchSpan> Last(View text, std::size_t before);
    bool Matches(View text) { return Next(text).has_value(); }
    // Whether a message's display text matches, told from its bytes where that is sure: the
    // display text is each byte as a character, but for the escapes \t \n \r \\ and the zero
    // bytes left out. Yes or no without making the text; Unsure when only the text can tell (a
    // regular expression, a whole word, a pattern that could meet an escape, a zero byte).
    enum class Quick { No, Yes, Unsure };
    Quick QuickMatch(const std::uint8_t* payload, std::size_t length);
    // The engine gave up on a line (a pattern that runs away, past its time or its memory); kept
    // until the next Set, and from then on the pattern matches nothing.
    bool TimedOut() const { return m_timedOut; }
    // The same matcher for another thread.
    CTextMatcher Clone() const;

    static bool IsWordCharacter(TCHAR c);
    static TCHAR Fold(TCHAR c);

private:
    std::optional<MatchSpan> Candidate(View text, std::size_t from);
    bool IsWhole(View text, const MatchSpan& span) const;

    TextPattern m_pattern;
    std::basic_string<TCHAR> m_folded; // the text looked for, folded unless case matters
    std::basic_string<TCHAR> m_buffer; // a line folded
    std::string m_bytes;               // the pattern as bytes, folded unless case matters
    std::string m_escaped;             // or its first letter as the escape's control byte
    bool m_never = false;              // a TAB, LF or CR, which no line shows
    bool m_quick = false;              // QuickMatch can tell
    std::string m_payload;             // a payload folded
    CRegularExpression m_regex;
    bool m_timedOut = false;
};
