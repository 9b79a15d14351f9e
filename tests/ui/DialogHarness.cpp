/*
 * Drives Qt dialogs from inside their own event loops: a zero-delay timer queues the test's script
 * before DoModal blocks, and the script then pumps events while it waits for results. Message
 * boxes that block the script are answered by a repeating timer, which the box's nested loop keeps
 * running.
 */
#include "tests/ui/DialogHarness.h"

#include "platform/CDialog.h"
#include "platform/qt/QtWindowAccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <exception>

namespace ui_test {

void Pump(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
}

// The condition is checked before the clock, so one that already holds returns true without
// processing an event, even with a limit of 0.
bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

// Both captures are references; they stay valid because DoModal does not return before the dialog
// ends.
int RunModal(CDialog& dialog, const std::function<void()>& script) {
    QTimer::singleShot(0, [&dialog, &script] {
        Pump(20);
        // Nothing may be thrown through Qt's event loop.
        try {
            script();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        }
        // A dialog that was ended is hidden until DoModal returns.
        if (dialog.m_hWnd != nullptr && QtWidgetOf(dialog.m_hWnd)->isVisible()) {
            dialog.EndDialog(IDCANCEL);
        }
    });
    return static_cast<int>(dialog.DoModal());
}

QWidget* Widget(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr ? QtWidgetOf(item->m_hWnd) : nullptr;
}

QLineEdit* LineEdit(CWnd& dialog, int id) {
    return qobject_cast<QLineEdit*>(Widget(dialog, id));
}

// Delete empties the field first, since an empty text sends no keys and would leave the old
// content selected.
void Type(CWnd& dialog, int id, const QString& text) {
    QLineEdit* edit = LineEdit(dialog, id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

struct BoxAnswerer::Impl {
    QTimer timer;
};

BoxAnswerer::BoxAnswerer() : m_impl(new Impl) {
    QObject::connect(&m_impl->timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        // Recorded before the click, which ends the box.
        m_seen.push_back(
            {box->windowTitle(), box->text(), static_cast<int>(box->icon()), box->parentWidget()});
        box->button(QMessageBox::Ok)->click();
    });
    m_impl->timer.start(10);
}

// Deleting the timer also drops its connection, so the lambda cannot run on a destroyed object.
BoxAnswerer::~BoxAnswerer() {
    delete m_impl;
}

std::string Screenshot(QWidget* widget, const std::string& name) {
    const std::string path = name + ".png";
    widget->window()->grab().save(QString::fromStdString(path));
    return path;
}

} // namespace ui_test
