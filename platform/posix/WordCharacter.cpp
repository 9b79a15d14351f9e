#include "platform/detail/LogModel.h"

#include <unicode/uchar.h>

namespace detail {

bool IsWordCharacter(TCHAR c) {
    return u_isalnum(static_cast<UChar32>(c)) != 0;
}

} // namespace detail
