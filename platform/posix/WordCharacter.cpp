/*
 * Classifies and lower-cases single characters by ICU's Unicode data; a lower case above 0xFFFF
 * leaves the character unchanged.
 */
#include "platform/logcontrol/LogModel.h"

#include <unicode/uchar.h>

namespace detail {

bool IsWordCharacter(TCHAR c) {
    return u_isalnum(static_cast<UChar32>(c)) != 0;
}

} // namespace detail

namespace detail {

TCHAR LowerCase(TCHAR c) {
    const UChar32 lower = u_tolower(static_cast<UChar32>(c));
    return lower <= 0xFFFF ? static_cast<TCHAR>(lower) : c;
}

} // namespace detail
