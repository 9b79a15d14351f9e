// CString: the framework's UTF-16 string.
//
// Copies are cheap: a copy shares its characters with the original. Appending to the string
// that holds all of a shared buffer extends that buffer in place, and the other holders keep
// seeing their own (shorter) prefix of it, so a text that only ever grows, such as a log, can be
// handed around without being copied. Any other change detaches the string first. Like the
// framework's own string, a CString and its copies belong to one thread at a time. Lengths and
// indices are pointer-sized: a log that runs for days grows past 2^31 characters.
#pragma once

#include "platform/Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

class CString {
public:
    using XCHAR = TCHAR;

    CString() = default;
    CString(const TCHAR* text);
    CString(const TCHAR* text, INT_PTR length);
    CString(std::basic_string_view<TCHAR> text);
    // A NUL-terminated text in the calling thread's ANSI code page.
    explicit CString(const char* ansi);
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const TCHAR* text);
    CString& operator=(const char* ansi);

    INT_PTR GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    void Empty();
    // Reserves room for at least length characters without changing the text.
    void Preallocate(INT_PTR length);

    TCHAR GetAt(INT_PTR index) const;
    TCHAR operator[](INT_PTR index) const { return GetAt(index); }
    void SetAt(INT_PTR index, TCHAR ch);

    // The text, NUL-terminated. Valid until this string or one that shares its characters
    // is changed.
    const TCHAR* GetString() const;
    operator const TCHAR*() const { return GetString(); }
    std::basic_string_view<TCHAR> View() const;

    CString& operator+=(const CString& text);
    CString& operator+=(const TCHAR* text);
    CString& operator+=(TCHAR ch);
    void Append(const TCHAR* text, INT_PTR length);
    void AppendChar(TCHAR ch) { Append(&ch, 1); }

    CString Left(INT_PTR count) const;
    CString Mid(INT_PTR first, INT_PTR count) const;
    int Compare(const TCHAR* text) const;

    // True when text is this string with zero or more characters added at its end and the
    // two share those first characters: the cheap test a control uses to append only the rest.
    bool IsSharedPrefixOf(const CString& text) const;

    // printf-style formatting with the C library's conventions, whatever the user's locale:
    // a decimal point is always a full stop and no digit grouping is used. Supports the flags
    // "-+ #0", width and precision (also '*'), the length modifiers h hh l ll z j t L I64 (long
    // double arguments are formatted as double), and the conversions d i u o x X c s f F e E g G %.
    // %s takes a wide text (a CString works too), %hs a narrow one. A width or precision above
    // INT_MAX, which the C library's printf refuses too, throws std::invalid_argument and leaves
    // the string as it was.
    template <class... Args> void Format(const TCHAR* format, const Args&... args) {
        const FormatArg list[] = {FormatArg(ToArg(args))..., FormatArg()};
        FormatList(format, list, sizeof...(Args));
    }
    template <class... Args> void AppendFormat(const TCHAR* format, const Args&... args) {
        CString more;
        more.Format(format, args...);
        *this += more;
    }

    friend bool operator==(const CString& a, const CString& b) { return a.View() == b.View(); }
    friend bool operator==(const CString& a, const TCHAR* b) {
        return a.View() == std::basic_string_view<TCHAR>(b ? b : _T(""));
    }
    friend CString operator+(const CString& a, const CString& b) {
        CString r(a);
        r += b;
        return r;
    }

    using FormatArg = std::variant<std::monostate, long long, unsigned long long, double,
                                   const TCHAR*, const char*, const void*>;

private:
    // Characters with a terminating NUL. Grown with realloc: a long text (a log) then moves its
    // pages instead of copying them.
    struct Buffer {
        Buffer() = default;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer();
        void Append(const TCHAR* text, size_t count);
        void Reserve(size_t count);

        TCHAR* data = nullptr;
        size_t size = 0;
        size_t capacity = 0; // characters, the NUL not counted
    };

    template <class T> static FormatArg ToArg(const T& v) {
        if constexpr (std::is_same_v<T, CString>) {
            return v.GetString();
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<double>(v);
        } else if constexpr (std::is_same_v<T, TCHAR> || std::is_same_v<T, char>) {
            return static_cast<long long>(v);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            return static_cast<long long>(v);
        } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            return static_cast<unsigned long long>(v);
        } else if constexpr (std::is_convertible_v<T, const TCHAR*>) {
            return static_cast<const TCHAR*>(v);
        } else if constexpr (std::is_convertible_v<T, const char*>) {
            return static_cast<const char*>(v);
        } else {
            static_assert(std::is_pointer_v<T>, "unsupported Format argument");
            return static_cast<const void*>(v);
        }
    }
    void FormatList(const TCHAR* format, const FormatArg* args, int count);
    // Makes this string the only holder of its characters, with room for extra more.
    void Detach(INT_PTR extra) const;

    // Shared between copies; mutable so that GetString can give a prefix its own terminator.
    mutable std::shared_ptr<Buffer> m_buffer;
    mutable INT_PTR m_length = 0;
};
