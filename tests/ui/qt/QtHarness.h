// The Qt widgets behind the dialog's controls, for the tests of what only Qt shows.
#pragma once

#include "tests/ui/DialogHarness.h"

#include <string>

class QWidget;
class QLineEdit;

namespace ui_test {

QWidget* Widget(CWnd& dialog, int id);
QLineEdit* LineEdit(CWnd& dialog, int id);
// Saves a picture of the widget's window as PNG in the test's output folder; returns the path.
std::string Screenshot(QWidget* widget, const std::string& name);

} // namespace ui_test
