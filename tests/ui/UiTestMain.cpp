// The window tests run the real application object (theApp, with its link) and a Qt
// application on the offscreen platform, as the program's entry point would set them up.
#include "app/PelkoApp.h"
#include "platform/WinSock.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::setlocale(LC_NUMERIC, "C");
    theApp.m_pszAppName = _T("Pelko");
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
    return RUN_ALL_TESTS();
}
