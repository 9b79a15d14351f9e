// The few functions of ICU's C API (uregex) the layer's regular expressions call, as the system
// provides them: linked on Linux, looked up in icu.dll on Windows. Declared here from ICU's
// documented C API; a null table means the system has no engine.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace detail {

using RegexChar = TCHAR;                                  // ICU's UChar: a UTF-16 code unit
using RegexStatus = int;                                  // UErrorCode: > 0 is a failure
inline constexpr RegexStatus kRegexTimeOut = 66322;       // U_REGEX_TIME_OUT
inline constexpr RegexStatus kRegexStackOverflow = 66321; // U_REGEX_STACK_OVERFLOW
inline constexpr std::uint32_t kRegexCaseInsensitive = 2; // UREGEX_CASE_INSENSITIVE

struct RegexParseError { // UParseError
    std::int32_t line;
    std::int32_t offset;
    RegexChar preContext[16];
    RegexChar postContext[16];
};

struct RegexEngine {
    void* (*open)(const RegexChar*, std::int32_t, std::uint32_t, RegexParseError*, RegexStatus*);
    void (*close)(void*);
    void* (*clone)(const void*, RegexStatus*);
    void (*setText)(void*, const RegexChar*, std::int32_t, RegexStatus*);
    std::int8_t (*find)(void*, std::int32_t, RegexStatus*);
    std::int32_t (*start)(void*, std::int32_t, RegexStatus*);
    std::int32_t (*end)(void*, std::int32_t, RegexStatus*);
    void (*setTimeLimit)(void*, std::int32_t, RegexStatus*);
    const char* (*errorName)(RegexStatus);
};

// The system's engine, or null with the reason.
const RegexEngine* SystemRegexEngine(CString& why);

} // namespace detail
