#include "platform/logcontrol/LogModel.h"

#include <windows.h>

namespace detail {

bool IsWordCharacter(TCHAR c) {
    return IsCharAlphaNumericW(c) != FALSE;
}

} // namespace detail

namespace detail {

TCHAR LowerCase(TCHAR c) {
    // One character at a time, as the system lowers it: the text itself is never copied.
    CharLowerBuffW(&c, 1);
    return c;
}

} // namespace detail
