#include "platform/detail/LogModel.h"

#include <windows.h>

namespace detail {

bool IsWordCharacter(TCHAR c) {
    return IsCharAlphaNumericW(c) != FALSE;
}

} // namespace detail
