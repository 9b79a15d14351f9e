// The application set up as the program's entry point sets it up, on Qt's offscreen platform:
// for the window tests and the benchmarks that drive the real dialog.
#pragma once

#include <QApplication>

#include <memory>
#include <string>

class OffscreenApp {
public:
    explicit OffscreenApp(char* programName);
    ~OffscreenApp();

private:
    // The user's settings go to a folder of the run's own, never to the real user's.
    std::string m_configHome;
    int m_argc = 1;
    char* m_argv[2];
    std::unique_ptr<QApplication> m_app;
};
