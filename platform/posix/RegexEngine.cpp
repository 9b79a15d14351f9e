// Linux: the ICU the program links.
#include "platform/detail/RegexEngine.h"

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include <type_traits>

namespace detail {

// Pointers are cast to ICU's types below, and status codes and flags pass through as plain
// numbers, so a mismatch has to stop the build.
static_assert(sizeof(UChar) == sizeof(RegexChar));
static_assert(sizeof(UParseError) == sizeof(RegexParseError));
static_assert(U_REGEX_TIME_OUT == kRegexTimeOut);
static_assert(U_REGEX_STACK_OVERFLOW == kRegexStackOverflow);
static_assert(UREGEX_CASE_INSENSITIVE == kRegexCaseInsensitive);

namespace {

// The caller owns the handle and gives it back through Close. On a syntax error the result is null
// and parse tells where the pattern failed.
void* Open(const RegexChar* pattern, std::int32_t length, std::uint32_t flags,
           RegexParseError* parse, RegexStatus* status) {
    UErrorCode code = U_ZERO_ERROR;
    URegularExpression* regex = uregex_open(reinterpret_cast<const UChar*>(pattern), length, flags,
                                            reinterpret_cast<UParseError*>(parse), &code);
    *status = code;
    return regex;
}

void Close(void* regex) {
    uregex_close(static_cast<URegularExpression*>(regex));
}

// The copy has its own text and match state, and needs its own Close.
void* Clone(const void* regex, RegexStatus* status) {
    UErrorCode code = U_ZERO_ERROR;
    URegularExpression* copy = uregex_clone(static_cast<const URegularExpression*>(regex), &code);
    *status = code;
    return copy;
}

// ICU keeps the pointer, not a copy: text must stay alive and unchanged while matches are sought
// or read.
void SetText(void* regex, const RegexChar* text, std::int32_t length, RegexStatus* status) {
    UErrorCode code = U_ZERO_ERROR;
    uregex_setText(static_cast<URegularExpression*>(regex), reinterpret_cast<const UChar*>(text),
                   length, &code);
    *status = code;
}

// From 0 up the search starts afresh at that index; -1 continues after the previous match.
std::int8_t Find(void* regex, std::int32_t from, RegexStatus* status) {
    UErrorCode code = U_ZERO_ERROR;
    const UBool found = uregex_find(static_cast<URegularExpression*>(regex), from, &code);
    *status = code;
    return static_cast<std::int8_t>(found);
}

// Group 0 is the whole match; a group that took no part gives -1.
std::int32_t Start(void* regex, std::int32_t group, RegexStatus* status) {
    UErrorCode code = U_ZERO_ERROR;
    const std::int32_t at = uregex_start(static_cast<URegularExpression*>(regex), group, &code);
    *status = code;
    return at;
}

std::int32_t End(void* regex, std::int32_t group, RegexStatus* status) {
    UErrorCode code = U_ZERO_ERROR;
    const std::int32_t at = uregex_end(static_cast<URegularExpression*>(regex), group, &code);
    *status = code;
    return at;
}

// The limit counts ICU's processing steps, not milliseconds; 0 means none. Past it, Find reports
// kRegexTimeOut.
void SetTimeLimit(void* regex, std::int32_t limit, RegexStatus* status) {
    UErrorCode code = U_ZERO_ERROR;
    uregex_setTimeLimit(static_cast<URegularExpression*>(regex), limit, &code);
    *status = code;
}

const char* ErrorName(RegexStatus status) {
    return u_errorName(static_cast<UErrorCode>(status));
}

// Filled by position, so the order must follow the fields of RegexEngine.
const RegexEngine kEngine = {Open,  Close, Clone,        SetText,  Find,
                             Start, End,   SetTimeLimit, ErrorName};

} // namespace

const RegexEngine* SystemRegexEngine(CString& why) {
    why.Empty();
    return &kEngine;
}

} // namespace detail
