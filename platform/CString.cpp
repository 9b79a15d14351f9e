#include "platform/CString.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <vector>

namespace {
const TCHAR kEmpty[1] = {0};

int Length(const TCHAR* text) {
    return text ? static_cast<int>(std::char_traits<TCHAR>::length(text)) : 0;
}
} // namespace

CString::CString(const TCHAR* text) : CString(text, Length(text)) {}

CString::CString(const TCHAR* text, int length) { Append(text, length); }

CString::CString(std::basic_string_view<TCHAR> text)
    : CString(text.data(), static_cast<int>(text.size())) {}

CString::CString(const char* ansi) { *this = ansi; }

CString& CString::operator=(const TCHAR* text) {
    CString copy(text);
    return *this = std::move(copy);
}

CString& CString::operator=(const char* ansi) {
    Empty();
    if (ansi == nullptr || *ansi == 0) {
        return *this;
    }
    const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, ansi, -1, nullptr, 0);
    if (needed <= 1) {
        return *this;
    }
    std::basic_string<TCHAR> wide(static_cast<size_t>(needed), 0);
    MultiByteToWideChar(CP_THREAD_ACP, 0, ansi, -1, wide.data(), needed);
    Append(wide.data(), needed - 1);
    return *this;
}

void CString::Empty() {
    m_buffer.reset();
    m_length = 0;
}

void CString::Preallocate(int length) {
    if (length > m_length) {
        Detach(length - m_length);
    }
}

TCHAR CString::GetAt(int index) const {
    assert(index >= 0 && index < m_length);
    return m_buffer->text[static_cast<size_t>(index)];
}

void CString::SetAt(int index, TCHAR ch) {
    assert(index >= 0 && index < m_length);
    Detach(0);
    m_buffer->text[static_cast<size_t>(index)] = ch;
}

const TCHAR* CString::GetString() const {
    if (m_length == 0) {
        return kEmpty;
    }
    if (static_cast<size_t>(m_length) != m_buffer->text.size()) {
        // A prefix of a longer shared text has no terminator of its own.
        m_buffer = std::make_shared<Buffer>(Buffer{m_buffer->text.substr(0, m_length)});
    }
    return m_buffer->text.c_str();
}

std::basic_string_view<TCHAR> CString::View() const {
    if (m_length == 0) {
        return {};
    }
    return {m_buffer->text.data(), static_cast<size_t>(m_length)};
}

CString& CString::operator+=(const CString& text) {
    if (m_length == 0) {
        return *this = text;
    }
    // Copy the view first: text may share this string's buffer.
    const std::basic_string<TCHAR> added(text.View());
    Append(added.data(), static_cast<int>(added.size()));
    return *this;
}

CString& CString::operator+=(const TCHAR* text) {
    Append(text, Length(text));
    return *this;
}

CString& CString::operator+=(TCHAR ch) {
    Append(&ch, 1);
    return *this;
}

void CString::Append(const TCHAR* text, int length) {
    if (text == nullptr || length <= 0) {
        return;
    }
    if (!m_buffer || static_cast<size_t>(m_length) != m_buffer->text.size()) {
        Detach(length);
    }
    // Holding the whole buffer: other holders see only their prefix, so the buffer can grow.
    m_buffer->text.append(text, static_cast<size_t>(length));
    m_length += length;
}

void CString::Detach(int extra) {
    auto fresh = std::make_shared<Buffer>();
    fresh->text.reserve(static_cast<size_t>(m_length) + static_cast<size_t>(std::max(extra, 0)));
    fresh->text.append(View());
    m_buffer = std::move(fresh);
}

CString CString::Left(int count) const {
    count = std::clamp(count, 0, m_length);
    CString result(*this);
    result.m_length = count;
    if (count == 0) {
        result.m_buffer.reset();
    }
    return result;
}

CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, m_length);
    count = std::clamp(count, 0, m_length - first);
    return CString(View().substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Compare(const TCHAR* text) const {
    const int r = View().compare(std::basic_string_view<TCHAR>(text ? text : kEmpty));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool CString::IsSharedPrefixOf(const CString& text) const {
    if (m_length == 0) {
        return true;
    }
    return m_buffer == text.m_buffer && m_length <= text.m_length;
}
