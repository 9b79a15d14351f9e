// A menu item as the system's menus show one: the text before a tab is the item's, the text
// after it the shortcut shown at the right (and read by screen readers as the item's shortcut).
#pragma once

#include "platform/CString.h"
#include "platform/detail/ContextMenuItem.h"

#include <vector>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace qt_backend {

QAction* AddMenuItem(QMenu& menu, const CString& text, bool enabled, bool checkable, bool checked);
// Shows the menu at a point of the screen until an item is chosen or it is dismissed; the chosen
// item's data as a number, 0 for none. An item a screen reader presses through its action is
// chosen as one clicked: the menu closes and says which.
int RunMenu(QMenu& menu, const QPoint& at);
// A control's context menu of these items, at a point of the screen: the chosen id, 0 for none.
int RunContextMenu(QWidget* owner, const std::vector<detail::ContextMenuItem>& items,
                   const QPoint& at);

} // namespace qt_backend
