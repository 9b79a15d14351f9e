/*
 * Runs a dialog from a template, through a modal loop or modeless, and moves data between its
 * fields and controls. Window messages enter at OnWndMsg: WM_INITDIALOG leads to OnInitDialog and
 * its first write, and commands go to CWnd first, then to the application. OnOK reads the controls
 * back through UpdateData before it ends the dialog, while OnCancel ends it without reading.
 */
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
    // Derived parts are already gone here, so virtual calls made while the window closes reach
    // CDialog's own versions.
    DestroyWindow();
}

const DialogTemplate* CDialog::Template() const {
    return AfxFindDialogTemplate(m_templateId);
}

HWND CDialog::Owner() const {
    // Without a parent the main window owns the dialog, unless this is the main window.
    CWnd* owner = m_parent;
    if (owner == nullptr && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != this) {
        owner = AfxGetApp()->m_pMainWnd;
    }
    return owner != nullptr ? owner->m_hWnd : nullptr;
}

void CDialog::DestroyWindow() {
    if (m_hWnd != nullptr) {
        detail::DestroyDialog(m_hWnd);
        // Clearing the handle makes a second call do nothing.
        m_hWnd = nullptr;
    }
}

INT_PTR CDialog::DoModal() {
    const DialogTemplate* dialogTemplate = Template();
    return dialogTemplate != nullptr ? detail::RunModalDialog(*dialogTemplate, Owner(), this) : -1;
}

BOOL CDialog::Create() {
    const DialogTemplate* dialogTemplate = Template();
    return dialogTemplate != nullptr &&
                   detail::CreateModelessDialog(*dialogTemplate, Owner(), this) != nullptr
               ? TRUE
               : FALSE;
}

void CDialog::EndDialog(int result) {
    if (m_hWnd != nullptr) {
        detail::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate, DDXReport report) {
    CDataExchange dx(this, saveAndValidate, report);
    if (saveAndValidate) {
        // Only a read starts the list afresh. A write still needs it to know which controls to
        // leave alone.
        m_unread.clear();
    }
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    // A silent read that skips a control throws nothing; its entry in m_unread is the only sign of
    // the failure.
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
        // The dialog stays open so that the user can correct the entry.
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_INITDIALOG) {
        *result = OnInitDialog();
        return TRUE;
    }
    if (message == WM_HELP) {
        // F1: the help command, which the application handles.
        SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
        *result = TRUE;
        return TRUE;
    }
    if (CWnd::OnWndMsg(message, wParam, lParam, result)) {
        return TRUE;
    }
    // The application is asked last, and only about commands. F1's WM_COMMAND, for example,
    // arrives as code 0 with id ID_HELP.
    CWinApp* app = AfxGetApp();
    return message == WM_COMMAND && app != nullptr &&
                   app->Dispatch(message, HIWORD(wParam), LOWORD(wParam), wParam, lParam, result)
               ? TRUE
               : FALSE;
}
