// A control's context menu on the system's menus: its items, at a point of the screen.
#pragma once

#include "platform/detail/ContextMenuItem.h"

#include <windows.h>

#include <vector>

namespace win32_backend {

// The chosen item's id, 0 for none.
int RunContextMenu(HWND owner, const std::vector<detail::ContextMenuItem>& items, POINT at);

} // namespace win32_backend
