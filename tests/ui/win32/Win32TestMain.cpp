// The window tests run the real application object (theApp, with its link) on the system's
// own windows, as the program's entry point sets it up.
#include "app/PelkoApp.h"
#include "platform/CommCtrl.h"
#include "platform/WinSock.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&controls);
    theApp.m_pszAppName = _T("Pelko");
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    return RUN_ALL_TESTS();
}
