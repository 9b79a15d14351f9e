// The framework's entry point on Qt: the program's main lives here, as WinMain lives in the
// framework on the desktop platform.
#include "platform/CWinApp.h"
#include "platform/Resources.h"
#include "platform/qt/ApplicationAccessible.h"
#include "platform/qt/QtText.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// What a desktop user expects of any program on the command line: --help and --version; the
// other arguments are files for the program. The exit status when the command line was answered
// here, else nothing, with the files in arguments.
std::optional<int> AnswerCommandLine(int argc, char** argv, const QString& title,
                                     const char* command, std::vector<CString>& arguments) {
    const std::string name = title.toStdString();
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && argument == "--version") {
            std::printf("%s %s\n", name.c_str(), PELKO_VERSION);
            return 0;
        }
        if (options && (argument == "--help" || argument == "-h")) {
            std::printf("usage: %s [--help | --version] [FILE...]\nOpens the %s window, and a "
                        "viewer of each capture FILE. See man %s.\n",
                        command, name.c_str(), command);
            return 0;
        }
        if (options && argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "%s: unknown option: %s (see --help)\n", command, argv[i]);
            return 2;
        }
        arguments.push_back(FromQt(QString::fromLocal8Bit(argv[i])));
    }
    return std::nullopt;
}

// The end a session asks for (logout, shutdown, kill's default, Ctrl+C in a terminal) is a
// normal end: every event loop ends, the windows' runs return and clean up after themselves.
// The handler only writes a byte; the loop reads it.
int g_signalPipe[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void EndNormallyOnSignals() {
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::exit(0); // every loop, a modal one's included
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return 1;
    }
    const QString command =
        QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "pelko")).completeBaseName();
    // The title from the string table, as the framework names its programs; else the command.
    if (app->m_pszAppName == nullptr) {
        const TCHAR* title = AfxFindString(AFX_IDS_APP_TITLE);
        app->m_appName = title != nullptr ? CString(title) : FromQt(command);
        app->m_pszAppName = app->m_appName.GetString();
    }
    const std::string commandName = command.toStdString();
    if (const std::optional<int> status = AnswerCommandLine(
            argc, argv, ToQt(app->m_pszAppName), commandName.c_str(), app->m_arguments)) {
        return *status;
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "%s: no display to open a window on (DISPLAY is unset or unreachable); run it "
                     "in a desktop session, or under a virtual one from the Debian package xvfb: "
                     "xvfb-run -a %s\n",
                     commandName.c_str(), argc > 0 ? argv[0] : "pelko");
        return 1;
    }
    // The command line is not the program's: Qt sees only the program's name.
    static int qtArgc = 1;
    static char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("pelko"), nullptr};
    qt_backend::InstallApplicationAccessible();
    QApplication qtApp(qtArgc, qtArgv);
    // Qt takes the user's locale; numbers keep the C conventions.
    std::setlocale(LC_NUMERIC, "C");

    // The window system knows the program by its application id, after which the desktop entry
    // is named: the X11 window class and the Wayland app id.
    QApplication::setApplicationName(QStringLiteral(PELKO_APP_ID));
    QGuiApplication::setDesktopFileName(QStringLiteral(PELKO_APP_ID));

    EndNormallyOnSignals();
    if (app->InitInstance()) {
        QApplication::exec();
    }
    return app->ExitInstance();
}

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
