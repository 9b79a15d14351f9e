#include "log/TextMatcher.h"

#include <cstring>

TCHAR CTextMatcher::Fold(TCHAR c) {
    // ASCII and Latin-1 capitals (not the multiplication sign) to small letters.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<TCHAR>(c + 0x20);
    }
    return c;
}

bool CTextMatcher::IsWordCharacter(TCHAR c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == 0xAA || c == 0xB5 || c == 0xBA ||
           (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c > 0xFF;
}

bool CTextMatcher::Set(const TextPattern& pattern, CString& error, int& offset) {
    m_pattern = pattern;
    m_timedOut = false;
    error.Empty();
    offset = -1;
    m_folded.assign(pattern.text.View());
    if (!pattern.matchCase) {
        for (TCHAR& c : m_folded) {
            c = Fold(c);
        }
    }
    // The bytes a match must hold, for a text of one-byte characters without a backslash: the
    // text itself, or, for one that begins with the letter of an escape (\n, \r, \t), the
    // control byte that shows as that escape and the rest.
    m_bytes.clear();
    m_escaped.clear();
    m_quick = !pattern.regex && !m_folded.empty();
    for (const TCHAR c : m_folded) {
        m_quick = m_quick && c < 0x100 && c != '\\';
        m_bytes.push_back(static_cast<char>(c));
    }
    const TCHAR first = m_folded.empty() ? 0 : m_folded.front();
    const char control = first == 'n' ? '\n' : first == 'r' ? '\r' : first == 't' ? '\t' : 0;
    if (m_quick && control != 0) {
        m_escaped = control + m_bytes.substr(1);
    }
    // A text can never hold a TAB, LF or CR: they show as escapes.
    m_never = false;
    for (const TCHAR c : m_folded) {
        m_never = m_never || c == '\t' || c == '\n' || c == '\r';
    }
    m_regex = CRegularExpression();
    // No pattern matches nothing, and asks nothing of the engine (which takes no empty one).
    if (pattern.regex && !pattern.text.IsEmpty()) {
        return m_regex.Compile(pattern.text, pattern.matchCase, error, offset);
    }
    return true;
}

CTextMatcher::Quick CTextMatcher::QuickMatch(const std::uint8_t* payload, std::size_t length) {
    if (m_never && !m_pattern.regex) {
        return Quick::No;
    }
    if (!m_quick) {
        return Quick::Unsure;
    }
    const char* bytes = reinterpret_cast<const char*>(payload);
    if (std::memchr(bytes, 0, length) != nullptr) {
        return Quick::Unsure;
    }
    std::string_view haystack(bytes, length);
    if (!m_pattern.matchCase) {
        m_payload.resize(length);
        for (std::size_t i = 0; i < length; ++i) {
            m_payload[i] = static_cast<char>(Fold(payload[i]));
        }
        haystack = m_payload;
    }
    if (haystack.find(m_bytes) == std::string_view::npos &&
        (m_escaped.empty() || haystack.find(m_escaped) == std::string_view::npos)) {
        return Quick::No;
    }
    return m_pattern.wholeWord ? Quick::Unsure : Quick::Yes;
}

CTextMatcher CTextMatcher::Clone() const {
    CTextMatcher copy;
    copy.m_pattern = m_pattern;
    copy.m_folded = m_folded;
    copy.m_bytes = m_bytes;
    copy.m_escaped = m_escaped;
    copy.m_never = m_never;
    copy.m_quick = m_quick;
    copy.m_regex = m_regex.Clone();
    return copy;
}

bool CTextMatcher::IsWhole(View text, const MatchSpan& span) const {
    return (span.start == 0 || !IsWordCharacter(text[span.start - 1])) &&
           (span.end >= text.size() || !IsWordCharacter(text[span.end]));
}

std::optional<MatchSpan> CTextMatcher::Candidate(View text, std::size_t from) {
    if (m_pattern.regex) {
        // A pattern that ran away once is asked no more: each line would cost the engine's
        // whole time limit.
        if (m_timedOut || !m_regex.IsCompiled()) {
            return std::nullopt;
        }
        MatchSpan span;
        switch (m_regex.Find(text, from, span.start, span.end)) {
        case CRegularExpression::Result::Found:
            return span;
        case CRegularExpression::Result::TimedOut:
            m_timedOut = true;
            return std::nullopt;
        case CRegularExpression::Result::NotFound:
            return std::nullopt;
        }
        return std::nullopt;
    }
    View haystack = text;
    if (!m_pattern.matchCase) {
        m_buffer.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            m_buffer[i] = Fold(text[i]);
        }
        haystack = m_buffer;
    }
    if (m_never) {
        return std::nullopt;
    }
    const std::size_t at = haystack.find(m_folded, from);
    if (at == View::npos || m_folded.empty()) {
        return std::nullopt;
    }
    return MatchSpan{at, at + m_folded.size()};
}

std::optional<MatchSpan> CTextMatcher::Next(View text, std::size_t from) {
    while (from <= text.size()) {
        const std::optional<MatchSpan> span = Candidate(text, from);
        if (!span || !m_pattern.wholeWord || IsWhole(text, *span)) {
            return span;
        }
        from = span->start + 1;
    }
    return std::nullopt;
}

std::optional<MatchSpan> CTextMatcher::Last(View text, std::size_t before) {
    std::optional<MatchSpan> last;
    std::size_t from = 0;
    while (const std::optional<MatchSpan> span = Next(text, from)) {
        if (span->start >= before) {
            break;
        }
        last = span;
        from = span->start + 1;
    }
    return last;
}
