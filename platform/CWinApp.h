// CWinApp: the application object. The framework's entry point runs it: InitInstance, the
// message loop only when InitInstance returns TRUE, then ExitInstance.
#pragma once

#include "platform/CCmdTarget.h"
#include "platform/CString.h"
#include "platform/CWnd.h"

#include <vector>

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

    // The user's settings, kept across runs under the registry key named here (the company's
    // or the product's name) and the application's name: in the registry on Windows, in a
    // settings file of the user's configuration folder elsewhere. Without a key the
    // application's name stands for it.
    void SetRegistryKey(LPCTSTR key);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    // A null value deletes the entry; a null entry deletes the whole section.
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);

    // The command line's arguments after the program's name, as the user gave them (files to
    // open); options the framework answers itself are not among them.
    const std::vector<CString>& Arguments() const { return m_arguments; }

    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;

protected:
    DECLARE_MESSAGE_MAP()

private:
    friend int AfxWinMain(int argc, char** argv);
    CString m_appName;
    CString m_registryKey;
    std::vector<CString> m_arguments;
};

// The application object, or null before it is constructed or after it is destroyed.
CWinApp* AfxGetApp();

// A message box owned by the main window, captioned with the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK);

// The framework's entry point, called by the program's main.
int AfxWinMain(int argc, char** argv);
