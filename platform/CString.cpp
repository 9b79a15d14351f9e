/*
 * Keeps text in buffers that several strings may share, each with its own length. Append extends a
 * buffer in place when the string covers all of it; otherwise Detach first makes a private copy.
 * SetAt always detaches, so characters already in a shared buffer stay as they are, and Left and
 * IsSharedPrefixOf rely on that. Buffer handles the raw memory and keeps a NUL after its last
 * character.
 */
#include "platform/CString.h"

#include "platform/CodePage.h"
#include "platform/detail/TextMemory.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
const TCHAR kEmpty[1] = {0};

INT_PTR Length(const TCHAR* text) {
    return text ? static_cast<INT_PTR>(std::char_traits<TCHAR>::length(text)) : 0;
}
} // namespace

CString::CString(const TCHAR* text) : CString(text, Length(text)) {}

CString::CString(const TCHAR* text, INT_PTR length) {
    Append(text, length);
}

CString::CString(std::basic_string_view<TCHAR> text)
    : CString(text.data(), static_cast<INT_PTR>(text.size())) {}

CString::CString(const char* ansi) {
    *this = ansi;
}

CString& CString::operator=(const TCHAR* text) {
    // The copy comes first because text may point into this string's own buffer.
    CString copy(text);
    return *this = std::move(copy);
}

CString& CString::operator=(const char* ansi) {
    Empty();
    if (ansi == nullptr || *ansi == 0) {
        return *this;
    }
    // The -1 makes the count include the NUL: plain "abc" needs 4, of which 3 are appended. A
    // count of 1 or less means no text or a failed conversion.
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

void CString::Preallocate(INT_PTR length) {
    if (length > m_length) {
        // Detach takes the room beyond the present text: for length 100 with 5 characters held, it
        // gets 95.
        Detach(length - m_length);
    }
}

TCHAR CString::GetAt(INT_PTR index) const {
    assert(index >= 0 && index < m_length);
    return m_buffer->data[index];
}

void CString::SetAt(INT_PTR index, TCHAR ch) {
    assert(index >= 0 && index < m_length);
    Detach(0);
    m_buffer->data[index] = ch;
}

const TCHAR* CString::GetString() const {
    if (m_length == 0) {
        return kEmpty;
    }
    if (static_cast<size_t>(m_length) != m_buffer->size) {
        // A prefix of a longer shared text has no terminator of its own.
        Detach(0);
    }
    return m_buffer->data;
}

std::basic_string_view<TCHAR> CString::View() const {
    if (m_length == 0) {
        return {};
    }
    return {m_buffer->data, static_cast<size_t>(m_length)};
}

CString& CString::operator+=(const CString& text) {
    // An empty string takes a share of text's buffer instead of copying it.
    if (m_length == 0) {
        return *this = text;
    }
    // Copy the view first: text may share this string's buffer.
    const std::basic_string<TCHAR> added(text.View());
    Append(added.data(), static_cast<INT_PTR>(added.size()));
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

void CString::Append(const TCHAR* text, INT_PTR length) {
    if (text == nullptr || length <= 0) {
        return;
    }
    // Suppose two strings share "abc" and one appends "de": the buffer's size becomes 5 while the
    // other's length stays 3. If that other string now appends, 3 differs from 5 and it detaches,
    // since its addition would otherwise land after "de".
    if (!m_buffer || static_cast<size_t>(m_length) != m_buffer->size) {
        Detach(length);
    }
    // Holding the whole buffer: other holders see only their prefix, so the buffer can grow.
    m_buffer->Append(text, static_cast<size_t>(length));
    m_length += length;
}

void CString::Detach(INT_PTR extra) const {
    auto fresh = std::make_shared<Buffer>();
    fresh->Reserve(static_cast<size_t>(m_length) +
                   static_cast<size_t>(std::max<INT_PTR>(extra, 0)));
    const auto view = View();
    fresh->Append(view.data(), view.size());
    // The old buffer is let go only once the copy is complete, as view still points into it. A
    // failed allocation before this leaves the string unchanged.
    m_buffer = std::move(fresh);
}

CString::Buffer::~Buffer() {
    if (data != nullptr) {
        detail::ResizeText(data, (capacity + 1) * sizeof(TCHAR), 0);
    }
}

void CString::Buffer::Reserve(size_t count) {
    if (count <= capacity && data != nullptr) {
        return;
    }
    const size_t oldBytes = data != nullptr ? (capacity + 1) * sizeof(TCHAR) : 0;
    auto* grown =
        static_cast<TCHAR*>(detail::ResizeText(data, oldBytes, (count + 1) * sizeof(TCHAR)));
    // The fields are still untouched here, so a failed growth leaves them describing the old
    // block.
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data = grown;
    capacity = count;
}

void CString::Buffer::Append(const TCHAR* text, size_t count) {
    if (data == nullptr || size + count > capacity) {
        // Growing by half plus 16 keeps repeated small appends from reallocating each time. A
        // first append of 5 reserves 16; one more character on a full 16 reserves 40.
        Reserve(std::max(size + count, capacity + capacity / 2 + 16));
    }
    // An empty view has a null pointer, which memcpy must not be given even for 0 bytes.
    if (count > 0) {
        std::memcpy(data + size, text, count * sizeof(TCHAR));
    }
    size += count;
    data[size] = 0;
}

CString CString::Left(INT_PTR count) const {
    count = std::clamp<INT_PTR>(count, 0, m_length);
    CString result(*this);
    // Only the length shrinks, so no characters are copied until GetString needs a terminator.
    result.m_length = count;
    if (count == 0) {
        result.m_buffer.reset();
    }
    return result;
}

CString CString::Mid(INT_PTR first, INT_PTR count) const {
    first = std::clamp<INT_PTR>(first, 0, m_length);
    // Clamping first beforehand keeps this range valid: Mid(3, 10) on 5 characters gives the last
    // 2.
    count = std::clamp<INT_PTR>(count, 0, m_length - first);
    return CString(View().substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Compare(const TCHAR* text) const {
    // This orders by character value, not by the user's locale, and null counts as empty.
    const int r = View().compare(std::basic_string_view<TCHAR>(text ? text : kEmpty));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool CString::IsSharedPrefixOf(const CString& text) const {
    if (m_length == 0) {
        return true;
    }
    // The same buffer implies the same leading characters, so none are compared. Equal texts in
    // separate buffers give false.
    return m_buffer == text.m_buffer && m_length <= text.m_length;
}
