/*
 * Builds a QApplication on a temporary folder for settings and cache, where one can be made, and
 * deletes the folder at the end. The environment is set first, because Qt reads its platform name
 * on construction.
 */
#include "tests/ui/qt/OffscreenApp.h"

#include "app/PelkoApp.h"
#include "platform/WinSock.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

OffscreenApp::OffscreenApp(char* programName) : m_argv{programName, nullptr} {
    char folder[] = "/tmp/pelko-config-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
        m_configHome = folder;
        setenv("XDG_CONFIG_HOME", folder, 1);
        // The log's captures, in a folder of the tests' own.
        setenv("XDG_CACHE_HOME", (m_configHome + "/cache").c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    std::setlocale(LC_NUMERIC, "C");
    theApp.m_pszAppName = _T("Pelko");
    theApp.SetRegistryKey(_T("Pelko"));
    ws::WSADATA data;
    ws::WSAStartup(MAKEWORD(2, 2), &data);
}

OffscreenApp::~OffscreenApp() {
    // Qt goes first, while its folder still exists; as a member it would otherwise outlive
    // remove_all.
    m_app.reset();
    if (!m_configHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_configHome, ignored);
    }
}
