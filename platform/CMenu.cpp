/*
 * Forwards menu calls to the backend through the handle in m_hMenu. Without a menu, each call
 * returns a failure value or an empty result and leaves the backend alone.
 */
#include "platform/Controls.h"
#include "platform/detail/Backend.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
    return m_hMenu != nullptr && detail::AppendMenu(m_hMenu, flags, id,
                                                    text != nullptr ? CString(text) : CString())
               ? TRUE
               : FALSE;
}

UINT CMenu::GetMenuItemCount() const {
    return m_hMenu != nullptr ? static_cast<UINT>(detail::MenuItemCount(m_hMenu)) : 0;
}

UINT CMenu::GetMenuItemID(int position) const {
    return m_hMenu != nullptr ? detail::MenuItemId(m_hMenu, position) : 0;
}

// The unnamed flags argument is ignored: position is passed on as an index, not as a command id.
UINT CMenu::GetMenuState(UINT position, UINT) const {
    return m_hMenu != nullptr ? detail::MenuItemState(m_hMenu, static_cast<int>(position)) : 0;
}

UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
    // The -1 is also what Windows returns for an item that does not exist.
    return m_hMenu != nullptr ? detail::EnableMenuItem(m_hMenu, id, enable) : static_cast<UINT>(-1);
}

UINT CMenu::CheckMenuItem(UINT id, UINT check) {
    return m_hMenu != nullptr ? detail::CheckMenuItem(m_hMenu, id, check) : static_cast<UINT>(-1);
}

BOOL CMenu::CreatePopupMenu() {
    // Replacing a handle still held here would lose track of its menu.
    if (m_hMenu != nullptr) {
        return FALSE;
    }
    m_hMenu = detail::CreatePopupMenu();
    return m_hMenu != nullptr ? TRUE : FALSE;
}

BOOL CMenu::DestroyMenu() {
    if (m_hMenu == nullptr) {
        return FALSE;
    }
    detail::DestroyMenu(m_hMenu);
    // Clearing the handle lets CreatePopupMenu be used again.
    m_hMenu = nullptr;
    return TRUE;
}

int CMenu::GetMenuString(UINT position, CString& text, UINT) const {
    text =
        m_hMenu != nullptr ? detail::MenuItemText(m_hMenu, static_cast<int>(position)) : CString();
    return static_cast<int>(text.GetLength());
}
