#include "tests/ui/qt/OffscreenApp.h"

#include "app/PelkoApp.h"
#include "platform/WinSock.h"

#include <clocale>
#include <cstdlib>

OffscreenApp::OffscreenApp(char* programName) : m_argv{programName, nullptr} {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    std::setlocale(LC_NUMERIC, "C");
    theApp.m_pszAppName = _T("Pelko");
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
}
