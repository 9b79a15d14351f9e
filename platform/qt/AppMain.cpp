// The framework's entry point on Qt: the program's main lives here, as WinMain lives in the
// framework on the desktop platform.
#include "platform/CWinApp.h"
#include "platform/qt/QtText.h"

#include <QApplication>
#include <QFileInfo>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// Qt aborts when it finds no display; say so in one line instead.
bool DisplayAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return true;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return false;
    }
    // A local display ":N" has its socket in /tmp/.X11-unix; remote ones are left to Qt.
    if (display.startsWith(':')) {
        const std::string number = display.mid(1).split('.').first().toStdString();
        struct stat info {};
        return ::stat(("/tmp/.X11-unix/X" + number).c_str(), &info) == 0;
    }
    return true;
}

} // namespace

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "%s: no display to open a window on (DISPLAY is unset or unreachable); run it "
                     "in a desktop session, or under a virtual one: xvfb-run -a %s\n",
                     argc > 0 ? argv[0] : "pelko", argc > 0 ? argv[0] : "pelko");
        return 1;
    }
    // The command line is not the program's: Qt sees only the program's name.
    static int qtArgc = 1;
    static char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("pelko"), nullptr};
    QApplication qtApp(qtArgc, qtArgv);
    // Qt takes the user's locale; numbers keep the C conventions.
    std::setlocale(LC_NUMERIC, "C");

    if (app->m_pszAppName == nullptr) {
        app->m_appName = FromQt(QFileInfo(QString::fromLocal8Bit(qtArgv[0])).completeBaseName());
        app->m_pszAppName = app->m_appName.GetString();
    }
    QApplication::setApplicationName(ToQt(app->m_pszAppName));

    if (app->InitInstance()) {
        QApplication::exec();
    }
    return app->ExitInstance();
}

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
