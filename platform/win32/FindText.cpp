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

bool CFindReplaceDialog::Show() {
    m_hWnd = ::FindTextW(&m_fr);
    if (m_hWnd == nullptr) {
        return false;
    }
    detail::NoteModeless(m_hWnd, true);
    return true;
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
