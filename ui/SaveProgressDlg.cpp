#include "ui/SaveProgressDlg.h"

#include "ui/Resource.h"

CSaveProgressDlg::CSaveProgressDlg(CWnd* parent) : CDialog(IDD_SAVE_PROGRESS, parent) {}

void CSaveProgressDlg::Show(const CString& progress) {
    if (CWnd* text = GetDlgItem(IDC_SAVE_PROGRESS)) {
        text->SetWindowText(progress);
    }
}

void CSaveProgressDlg::OnCancel() {
    // The owner ends the save, and this window with it, at its next slice.
    m_cancelled = true;
}
