// Drives the real terminal dialog under Qt's offscreen platform: runs it modally with a script,
// answers message boxes, and reaches the Qt widgets behind its controls.
#pragma once

#include "platform/WinUser.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class CDialog;
class CWnd;
class QWidget;
class QLineEdit;

namespace ui_test {

// Processes events for the given time.
void Pump(int milliseconds);
// Processes events until done() holds or the time runs out; returns done().
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000);

// Runs dialog.DoModal(); script runs once the window is up. If the dialog is still open when the
// script returns, it is cancelled. Returns DoModal's result.
int RunModal(CDialog& dialog, const std::function<void()>& script);

QWidget* Widget(CWnd& dialog, int id);
QLineEdit* LineEdit(CWnd& dialog, int id);
// Replaces a field's text as the user would: select all, then type.
void Type(CWnd& dialog, int id, const QString& text);

struct BoxSeen {
    QString caption;
    QString text;
    int icon = 0; // QMessageBox::Icon
    QWidget* owner = nullptr;
};

// While alive, answers every message box with OK and records it.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    const std::vector<BoxSeen>& Seen() const { return m_seen; }

private:
    std::vector<BoxSeen> m_seen;
    struct Impl;
    Impl* m_impl;
};

// Saves a picture of the widget's window as PNG in the test's output folder; returns the path.
std::string Screenshot(QWidget* widget, const std::string& name);

} // namespace ui_test
