#include "platform/CDialog.h"

#include "platform/CDataExchange.h"
#include "platform/CWinApp.h"
#include "platform/detail/Backend.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

CDialog::~CDialog() {
    DestroyWindow();
}

BOOL CDialog::MakeWindow() {
    const DialogTemplate* dialogTemplate = AfxFindDialogTemplate(m_templateId);
    if (dialogTemplate == nullptr) {
        return FALSE;
    }
    // Without a parent the main window owns the dialog, unless this is the main window.
    CWnd* owner = m_parent;
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != this) {
        owner = AfxGetApp()->m_pMainWnd;
    }
    m_window =
        detail::CreateDialogWindow(*dialogTemplate, owner != nullptr ? owner->m_hWnd : nullptr);
    if (!m_window) {
        return FALSE;
    }
    m_hWnd = m_window.get();
    m_hWnd->m_pWnd = this;
    OnInitDialog();
    return TRUE;
}

void CDialog::DestroyWindow() {
    if (m_window) {
        m_hWnd->m_pWnd = nullptr;
        m_window.reset();
        m_hWnd = nullptr;
    }
}

INT_PTR CDialog::DoModal() {
    if (!MakeWindow()) {
        return -1;
    }
    const int result = m_window->RunModal();
    DestroyWindow();
    return result;
}

BOOL CDialog::Create() {
    if (!MakeWindow()) {
        return FALSE;
    }
    m_window->ShowModeless();
    return TRUE;
}

void CDialog::EndDialog(int result) {
    if (m_window) {
        m_window->End(result);
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate, DDXReport report) {
    CDataExchange dx(this, saveAndValidate, report);
    if (saveAndValidate) {
        m_unread.clear();
    }
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return saveAndValidate && !m_unread.empty() ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    // The first exchange writes the fields and attaches the control wrappers.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (CWnd::OnWndMsg(message, wParam, lParam, result)) {
        return TRUE;
    }
    CWinApp* app = AfxGetApp();
    return message == WM_COMMAND && app != nullptr &&
                   app->Dispatch(message, HIWORD(wParam), LOWORD(wParam), wParam, lParam, result)
               ? TRUE
               : FALSE;
}
