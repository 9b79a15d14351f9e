// The Qt widget behind a window, for tests and tools that drive the real controls.
#pragma once

#include "platform/WinUser.h"

class QWidget;

QWidget* QtWidgetOf(HWND window);
