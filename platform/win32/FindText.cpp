// Windows: the system's own find dialog (FindText); its keys work through the dialog manager of
// the window it sits beside.
#include "platform/CFindReplaceDialog.h"

#include "platform/detail/Backend.h"

CFindReplaceDialog::CFindReplaceDialog() : CDialog(0) {}

CFindReplaceDialog::~CFindReplaceDialog() {
    // Told of nothing more: the window may send a last message as it goes.
    m_fr.lCustData = 0;
    if (m_hWnd != nullptr) {
        detail::NoteModeless(m_hWnd, false);
    }
}

BOOL CFindReplaceDialog::Create(BOOL findDialogOnly, LPCTSTR findWhat, LPCTSTR, DWORD flags,
                                CWnd* parent) {
    if (!findDialogOnly || m_hWnd != nullptr) {
        return FALSE;
    }
    SetFindWhat(findWhat);
    m_fr = {};
    m_fr.lStructSize = sizeof m_fr;
    m_fr.hwndOwner = parent != nullptr ? parent->m_hWnd : nullptr;
    m_fr.Flags = flags;
    m_fr.lpstrFindWhat = m_findWhat;
    m_fr.wFindWhatLen = static_cast<WORD>(std::size(m_findWhat));
    m_fr.lCustData = reinterpret_cast<LPARAM>(this);
    m_hWnd = ::FindTextW(&m_fr);
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    detail::NoteModeless(m_hWnd, true);
    return TRUE;
}

CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    const auto* fr = reinterpret_cast<const FINDREPLACEW*>(lParam);
    auto* dialog = fr != nullptr ? reinterpret_cast<CFindReplaceDialog*>(fr->lCustData) : nullptr;
    if (dialog != nullptr && (fr->Flags & FR_DIALOGTERM) != 0 && dialog->m_hWnd != nullptr) {
        // The system destroys its window itself.
        detail::NoteModeless(dialog->m_hWnd, false);
        dialog->m_hWnd = nullptr;
    }
    return dialog;
}
