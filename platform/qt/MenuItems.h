// A menu item as the system's menus show one: the text before a tab is the item's, the text
// after it the shortcut shown at the right (and read by screen readers as the item's shortcut).
#pragma once

#include "platform/CString.h"

class QAction;
class QMenu;

namespace qt_backend {

QAction* AddMenuItem(QMenu& menu, const CString& text, bool enabled, bool checkable, bool checked);

} // namespace qt_backend
