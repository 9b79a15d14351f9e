// The framework's entry point on Windows: WinMain lives here, as it does in the framework.
#include "platform/CWinApp.h"
#include "platform/Resources.h"

#include <ole2.h>
#include <shellapi.h>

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
    // Screen readers ask from another process: a single-threaded apartment on this thread, set up
    // before any window exists, has every accessibility call answered here, between messages,
    // and never on a thread of COM's while the log changes.
    // The arguments in the system's wide characters: a file's name may hold any.
    int count = 0;
    if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            app->m_arguments.emplace_back(reinterpret_cast<const TCHAR*>(arguments[i]));
        }
        LocalFree(arguments);
    }
    const bool ole = SUCCEEDED(OleInitialize(nullptr));
    if (app->InitInstance()) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    const int status = app->ExitInstance();
    if (ole) {
        OleUninitialize();
    }
    return status;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return AfxWinMain(__argc, __argv);
}
