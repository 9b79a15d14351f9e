// The application set up as the program's entry point sets it up, on Qt's offscreen platform:
// for the window tests and the benchmarks that drive the real dialog.
#pragma once

#include <QApplication>

#include <memory>

class OffscreenApp {
public:
    explicit OffscreenApp(char* programName);

private:
    int m_argc = 1;
    char* m_argv[2];
    std::unique_ptr<QApplication> m_app;
};
