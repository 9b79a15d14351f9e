/*
 * Makes open popup windows appear among the application's accessible children. A factory answers
 * for the application object with an interface that keeps Qt's own children first and puts the
 * popups after them. Count, lookup and index each gather the popups afresh, so their answers agree
 * only while no popup opens or closes in between.
 */
#include "platform/qt/ApplicationAccessible.h"

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QWindow>

namespace {

class ApplicationAccessible final : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(Popups().size());
    }
    QAccessibleInterface* child(int index) const override {
        // Popup indices start where Qt's own end: with 2 windows and 1 popup, index 2 gives
        // popups[0] and index 3 gives null.
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) {
            return QAccessibleApplication::child(index);
        }
        const QList<QWindow*> popups = Popups();
        return index - windows < popups.size() ? popups[index - windows]->accessibleRoot()
                                               : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int found = QAccessibleApplication::indexOfChild(child);
        if (found >= 0) {
            return found;
        }
        const QList<QWindow*> popups = Popups();
        for (qsizetype i = 0; i < popups.size(); ++i) {
            if (popups[i]->accessibleRoot() == child) {
                return QAccessibleApplication::childCount() + static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    // The menus open now, oldest first.
    static QList<QWindow*> Popups() {
        QList<QWindow*> popups;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // Without the test for a null root, indexOfChild(nullptr) could match a popup.
            if (window->type() == Qt::Popup && window->isVisible() &&
                window->accessibleRoot() != nullptr) {
                popups.push_back(window);
            }
        }
        return popups;
    }
};

QAccessibleInterface* ApplicationFactory(const QString&, QObject* object) {
    if (object != nullptr && object == QCoreApplication::instance()) {
        return new ApplicationAccessible;
    }
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

namespace qt_backend {

void InstallApplicationAccessible() {
    QAccessible::installFactory(ApplicationFactory);
}

} // namespace qt_backend
