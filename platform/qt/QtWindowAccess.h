// The Qt widget behind a window and the window behind a widget, for tests and tools that drive
// the real controls.
#pragma once

#include "platform/WinUser.h"

class QWidget;

QWidget* QtWidgetOf(HWND window);
// The window of the widget or of its nearest parent that has one, or null.
HWND QtWindowOf(QWidget* widget);
