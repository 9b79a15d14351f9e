// The framework's entry point on Windows: WinMain lives here, as it does in the framework.
#include "platform/CWinApp.h"
#include "platform/Resources.h"

#include <cstdlib>

int AfxWinMain(int, char**) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    // The title from the string table, as the framework names its programs; else the program.
    if (app->m_pszAppName == nullptr) {
        const TCHAR* title = AfxFindString(AFX_IDS_APP_TITLE);
        app->m_appName = title != nullptr ? CString(title) : CString(L"Pelko");
        app->m_pszAppName = app->m_appName.GetString();
    }
    if (app->InitInstance()) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return app->ExitInstance();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return AfxWinMain(__argc, __argv);
}
