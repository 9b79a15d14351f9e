/*
 * Turns a list of items into a system menu that exists for one call: it is built, run until the
 * user picks or dismisses, then destroyed.
 */
#include "platform/win32/ContextMenu.h"

namespace win32_backend {

int RunContextMenu(HWND owner, const std::vector<detail::ContextMenuItem>& items, POINT at) {
    HMENU menu = CreatePopupMenu();
    for (const detail::ContextMenuItem& item : items) {
        // Id 0 marks a separator, so the 0 returned for a dismissed menu cannot be mistaken for a
        // command.
        if (item.id == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT flags =
            MF_STRING | (item.enabled ? 0 : MF_GRAYED) | (item.checked ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(menu, flags, static_cast<UINT_PTR>(item.id),
                    reinterpret_cast<const wchar_t*>(item.text.GetString()));
    }
    const int chosen =
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
    DestroyMenu(menu);
    return chosen;
}

} // namespace win32_backend
