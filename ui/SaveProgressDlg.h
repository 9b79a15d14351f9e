// A long save's progress, beside the window, with Cancel: the window goes on meanwhile.
#pragma once

#include "platform/CDialog.h"

class CSaveProgressDlg : public CDialog {
public:
    explicit CSaveProgressDlg(CWnd* parent = nullptr);

    // How far it is, in words.
    void Show(const CString& progress);
    // Cancel (or Escape, or the close box) was pressed.
    bool Cancelled() const { return m_cancelled; }

    void OnCancel() override;

private:
    bool m_cancelled = false;
};
