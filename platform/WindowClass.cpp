#include "platform/detail/WindowClass.h"

namespace detail {

bool IsWindowClass(const TCHAR* windowClass, const char* name) {
    for (; *windowClass != 0 && *name != 0; ++windowClass, ++name) {
        // Class names are ASCII: folding the case bit is enough.
        if ((*windowClass | 0x20) != (static_cast<unsigned char>(*name) | 0x20)) {
            return false;
        }
    }
    return *windowClass == 0 && *name == 0;
}

} // namespace detail
