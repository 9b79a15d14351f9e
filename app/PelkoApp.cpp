#include "app/PelkoApp.h"

#include "platform/CommCtrl.h"
#include "platform/WinSock.h"
#include "ui/PelkoDlg.h"

BEGIN_MESSAGE_MAP(CPelkoApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CPelkoApp::CPelkoApp() = default;

CPelkoApp::~CPelkoApp() = default;

CPelkoApp theApp;

BOOL CPelkoApp::InitInstance() {
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    // The IP address control belongs to the internet classes, not to the Windows 95 ones.
    controls.dwICC = ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    // The user's settings: HKEY_CURRENT_USER\Software\Pelko, or ~/.config/Pelko.
    SetRegistryKey(_T("Pelko"));

    // Before the dialog gives the link a port: the receive thread's first socket call follows.
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);

    CPelkoDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog is gone with this function; nothing may reach it through the main window.
    m_pMainWnd = nullptr;
    return FALSE;
}

int CPelkoApp::ExitInstance() {
    return CWinApp::ExitInstance();
}
