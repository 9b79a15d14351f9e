/*
 * Prepares the find dialog's request structure and search text, then shows the window.
 */
#include "platform/CFindReplaceDialog.h"

#include <algorithm>

CString CFindReplaceDialog::GetFindString() const {
    return CString(m_findWhat);
}

void CFindReplaceDialog::SetFindWhat(LPCTSTR findWhat) {
    std::size_t length = 0;
    // Stops at 127 characters to leave room for the NUL in the 128; null gives an empty text.
    while (findWhat != nullptr && findWhat[length] != 0 && length + 1 < std::size(m_findWhat)) {
        m_findWhat[length] = findWhat[length];
        ++length;
    }
    m_findWhat[length] = 0;
}

BOOL CFindReplaceDialog::Create(BOOL findDialogOnly, LPCTSTR findWhat, LPCTSTR, DWORD flags,
                                CWnd* parent) {
    if (!findDialogOnly || m_hWnd != nullptr) {
        return FALSE;
    }
    SetFindWhat(findWhat);
    // Starting from zero drops flags left by an earlier showing, such as FR_DIALOGTERM.
    m_fr = {};
    m_fr.lStructSize = sizeof m_fr;
    m_fr.hwndOwner = parent != nullptr ? parent->m_hWnd : nullptr;
    m_fr.Flags = flags;
    // This points into the object itself, which must therefore outlive the window's use of it.
    m_fr.lpstrFindWhat = m_findWhat;
    m_fr.wFindWhatLen = static_cast<WORD>(std::size(m_findWhat));
    m_fr.lCustData = reinterpret_cast<LPARAM>(this);
    SetParentWnd(parent);
    return Show() ? TRUE : FALSE;
}
