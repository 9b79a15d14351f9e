#include "platform/CWinApp.h"

#include "platform/Resources.h"
#include "platform/detail/Backend.h"

namespace {
// Constant-initialised, so valid whatever order static objects are constructed in.
CWinApp* g_app = nullptr;
} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
    if (appName != nullptr) {
        m_appName = appName;
        m_pszAppName = m_appName.GetString();
    }
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

HICON CWinApp::LoadIcon(UINT id) const {
    return AfxLoadIcon(id);
}

void CWinApp::OnHelp() {
    AfxMessageBox(_T("No help is available for this program."), MB_ICONINFORMATION | MB_OK);
}

CWinApp* AfxGetApp() {
    return g_app;
}

int AfxMessageBox(LPCTSTR text, UINT type) {
    CWinApp* app = AfxGetApp();
    const CString caption = app != nullptr && app->m_pszAppName != nullptr
                                ? CString(app->m_pszAppName)
                                : CString(_T(""));
    HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
    return detail::ShowMessageBox(owner, CString(text), caption, type);
}
