/*
 * Fills Qt menus and runs them as blocking choices. RunContextMenu turns item records into actions
 * through AddMenuItem and stores each id as the action's data; RunMenu hands the triggered
 * action's data back. Zero marks a separator in the records and "nothing chosen" in the result.
 */
#include "platform/qt/MenuItems.h"

#include "platform/qt/QtText.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace qt_backend {

QAction* AddMenuItem(QMenu& menu, const CString& text, bool enabled, bool checkable, bool checked) {
    const QString whole = ToQt(text);
    // "Copy\tCtrl+C" has its tab at 4: "Copy" becomes the name and "Ctrl+C" the shortcut.
    const qsizetype tab = whole.indexOf(QLatin1Char('\t'));
    QAction* action = menu.addAction(tab < 0 ? whole : whole.left(tab));
    if (tab >= 0) {
        // Shown and told, not taken: the window answers the keys itself.
        action->setShortcut(QKeySequence(whole.mid(tab + 1), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    action->setEnabled(enabled);
    // A checked item is made checkable even when not asked for, as Qt does not check an action
    // that is not checkable.
    action->setCheckable(checkable || checked);
    action->setChecked(checked);
    return action;
}

int RunMenu(QMenu& menu, const QPoint& at) {
    int chosen = 0;
    for (QAction* action : menu.actions()) {
        QObject::connect(action, &QAction::triggered, &menu, [&chosen, &menu, action] {
            chosen = action->data().toInt();
            menu.close();
        });
    }
    menu.exec(at);
    return chosen;
}

int RunContextMenu(QWidget* owner, const std::vector<detail::ContextMenuItem>& items,
                   const QPoint& at) {
    QMenu menu(owner);
    for (const detail::ContextMenuItem& item : items) {
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        AddMenuItem(menu, item.text, item.enabled, item.checkable, item.checked)->setData(item.id);
    }
    return RunMenu(menu, at);
}

} // namespace qt_backend
