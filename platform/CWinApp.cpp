/*
 * Keeps the one registered application object and gives the rest of the program its settings and
 * message boxes. The constructor stores the object in g_app, AfxGetApp hands it out, and
 * AfxMessageBox takes its caption and owner window from it. Each profile call asks PlaceOf for the
 * location and leaves the storage to the detail functions. The location is worked out anew every
 * time, so SetRegistryKey must run before the first setting is read or written.
 */
#include "platform/CWinApp.h"

#include "platform/Resources.h"
#include "platform/detail/Backend.h"
#include "platform/detail/Profile.h"

namespace {
// Constant-initialised, so valid whatever order static objects are constructed in.
CWinApp* g_app = nullptr;
} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
    // m_pszAppName points into m_appName, so a change to that string must renew the pointer.
    // Without a name it stays null here.
    if (appName != nullptr) {
        m_appName = appName;
        m_pszAppName = m_appName.GetString();
    }
    g_app = this;
}

CWinApp::~CWinApp() {
    // If another application object was constructed later, it is the registered one and must stay
    // so.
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

namespace {
// Where an application's profile lives: under its registry key, in its name's own place.
detail::ProfilePlace PlaceOf(const CWinApp& app) {
    // The name falls back from m_pszAppName to the title resource, then to an empty string.
    // Without a registry key, the name fills both parts of the place.
    const TCHAR* title = AfxFindString(AFX_IDS_APP_TITLE);
    const CString name = app.m_pszAppName != nullptr ? CString(app.m_pszAppName)
                         : title != nullptr          ? CString(title)
                                                     : CString();
    return {app.m_pszRegistryKey != nullptr ? CString(app.m_pszRegistryKey) : name, name};
}
} // namespace

void CWinApp::SetRegistryKey(LPCTSTR key) {
    m_registryKey = key != nullptr ? CString(key) : CString();
    // The pointer is taken after the assignment, which may replace the buffer. A null key brings
    // back the fallback to the application's name.
    m_pszRegistryKey = key != nullptr ? m_registryKey.GetString() : nullptr;
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
    const std::optional<CString> value =
        detail::ReadProfileString(PlaceOf(*this), CString(section), CString(entry));
    // Only a missing entry yields the default; a stored empty string is returned as it is.
    return value ? *value : CString(defaultValue != nullptr ? defaultValue : _T(""));
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
    const std::optional<int> value =
        detail::ReadProfileInt(PlaceOf(*this), CString(section), CString(entry));
    // Negative numbers wrap in the unsigned result, so -1 comes back as 4294967295 and a cast to
    // int restores it.
    return static_cast<UINT>(value ? *value : defaultValue);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    bool done;
    // Tested first, so with a null entry the value is ignored and the whole section goes.
    if (entry == nullptr) {
        done = detail::DeleteProfileSection(PlaceOf(*this), CString(section));
    } else if (value == nullptr) {
        done = detail::DeleteProfileEntry(PlaceOf(*this), CString(section), CString(entry));
    } else {
        done = detail::WriteProfileString(PlaceOf(*this), CString(section), CString(entry),
                                          CString(value));
    }
    return done ? TRUE : FALSE;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    return detail::WriteProfileInt(PlaceOf(*this), CString(section), CString(entry), value) ? TRUE
                                                                                            : FALSE;
}

CWinApp* AfxGetApp() {
    return g_app;
}

int AfxMessageBox(LPCTSTR text, UINT type) {
    CWinApp* app = AfxGetApp();
    // Works without an application object or main window too: the caption is then empty or the box
    // has no owner.
    const CString caption = app != nullptr && app->m_pszAppName != nullptr
                                ? CString(app->m_pszAppName)
                                : CString(_T(""));
    HWND owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->m_hWnd : nullptr;
    return detail::ShowMessageBox(owner, CString(text), caption, type);
}
