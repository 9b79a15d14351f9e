// Window class names compare as the system compares them: without regard to case.
#pragma once

#include "platform/Types.h"

namespace detail {

bool IsWindowClass(const TCHAR* windowClass, const char* name);

} // namespace detail
