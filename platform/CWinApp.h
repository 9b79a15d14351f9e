// CWinApp: the application object. The framework's entry point runs it: InitInstance, the
// message loop only when InitInstance returns TRUE, then ExitInstance.
#pragma once

#include "platform/CCmdTarget.h"
#include "platform/CString.h"
#include "platform/CWnd.h"

class CWinApp : public CCmdTarget {
public:
    // Without a name the application is named after the executable, without its extension.
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    HICON LoadIcon(UINT id) const;

    // The help command (ID_HELP). The program has no help file, so it says so.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;

protected:
    DECLARE_MESSAGE_MAP()

private:
    friend int AfxWinMain(int argc, char** argv);
    CString m_appName;
};

// The application object, or null before it is constructed or after it is destroyed.
CWinApp* AfxGetApp();

// A message box owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);

// The framework's entry point, called by the program's main.
int AfxWinMain(int argc, char** argv);
