// Regular expressions of the system's ICU engine (its C API, uregex): linked on Linux, and on
// Windows loaded from the system's icu.dll (Windows 10 1903 and later), which older systems
// lack. The engine backtracks on the heap and stops a match that runs past its time limit, so
// no pattern can hang a search or exhaust the stack.
#pragma once

#include "platform/CString.h"

#include <memory>
#include <string_view>

class CRegularExpression {
public:
    enum class Result { Found, NotFound, TimedOut };

    CRegularExpression();
    ~CRegularExpression();
    CRegularExpression(CRegularExpression&&) noexcept;
    CRegularExpression& operator=(CRegularExpression&&) noexcept;

    // Why the system has no engine; empty when it has one.
    static CString Unavailable();

    // False with the engine's reason and the offset in the pattern (UTF-16 units) it points at.
    bool Compile(const CString& pattern, bool matchCase, CString& error, int& offset);
    bool IsCompiled() const { return m_handle != nullptr; }
    // The same pattern for another thread: one compiled pattern is used by one thread at a time.
    CRegularExpression Clone() const;

    // The first match in text at or after from: [start, end). TimedOut: the engine gave up (its
    // time limit, or its limit on backtracking memory).
    Result Find(std::basic_string_view<TCHAR> text, std::size_t from, std::size_t& start,
                std::size_t& end);

    // After Found: where capture group n matched; false when the pattern has no such group or
    // it took no part in the match.
    bool Group(int n, std::size_t& start, std::size_t& end);

private:
    void* m_handle = nullptr; // URegularExpression
};
