/*
 * Lets tests act on a CWnd or CDialog, and look at it, through the Qt widgets behind it. No second
 * thread is used, so waiting means handling events: Pump and PumpUntil do this from within the
 * test's own code. DoModal blocks its caller, so RunModal, Later, ChooseInSaveDialog and
 * BoxAnswerer put their work on timers that fire inside the event loop running at that time. Work
 * meant for a modal window must therefore be set up before the call that opens it. QtWidgetOf
 * turns a window handle into its widget, and QtWindowOf goes the other way.
 */
#include "tests/ui/qt/QtHarness.h"

#include "platform/CDialog.h"
#include "platform/qt/QtWindowAccess.h"
#include "tests/ui/qt/OffscreenApp.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <exception>
#include <memory>

namespace ui_test {

namespace {
QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}
CString FromQt(const QString& text) {
    // The cast needs a TCHAR of 16 bits. size() counts UTF-16 units, as utf16() delivers them, so
    // a surrogate pair counts as two.
    return CString(reinterpret_cast<const TCHAR*>(text.utf16()), text.size());
}
// Where a key goes: the focused widget, or the active window.
QWidget* KeyTarget() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        focus = QApplication::activeModalWidget();
    }
    return focus != nullptr ? focus : QApplication::activeWindow();
}
} // namespace

struct Application::Impl {
    explicit Impl(char* programName) : app(programName) {}
    OffscreenApp app;
};

Application::Application(char* programName) : m_impl(new Impl(programName)) {}

Application::~Application() {
    delete m_impl;
}

// Checks the condition every 100 ms and has no time limit. The first check comes only after 100
// ms, even if the condition already holds.
void RunEventLoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    watch.start(100);
    loop.exec();
}

// Handles events for at least the given time; zero handles none. The 1 ms sleep keeps the loop
// from spinning when nothing is pending.
void Pump(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
}

// The condition is tested before the clock, so one that already holds returns true without
// handling any event, and what the last round of events brought about still counts after the time
// is up.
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

int RunModal(CDialog& dialog, const std::function<void()>& script) {
    bool ran = false;
    // Queued before DoModal because that call blocks: the dialog's own event loop fires the shot,
    // and the script runs inside it.
    QTimer::singleShot(0, [&dialog, &script, &ran] {
        ran = true;
        Pump(20);
        // Nothing may be thrown through Qt's event loop.
        try {
            script();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        }
        // A dialog that was ended is hidden until DoModal returns.
        if (dialog.m_hWnd != nullptr && QtWidgetOf(dialog.m_hWnd)->isVisible()) {
            // Without this, a script that leaves its dialog open would keep DoModal from returning
            // and hang the test.
            dialog.EndDialog(IDCANCEL);
        }
    });
    const auto result = static_cast<int>(dialog.DoModal());
    // A window that could not be made must not pass a test unseen.
    EXPECT_TRUE(ran) << "the dialog never ran; DoModal returned " << result;
    return result;
}

// Returns at once. The action runs once, when an event loop or a Pump handles the timer, so
// whatever it captures by reference must still exist then.
void Later(int milliseconds, std::function<void()> action) {
    QTimer::singleShot(milliseconds, std::move(action));
}

namespace {

void PressQtKey(Qt::Key key, Held held) {
    Qt::KeyboardModifiers modifiers;
    if (held.shift) {
        modifiers |= Qt::ShiftModifier;
    }
    if (held.control) {
        modifiers |= Qt::ControlModifier;
    }
    QTest::keyClick(KeyTarget(), key, modifiers);
}

} // namespace

void PressKey(Key key, Held held) {
    // Indexed by the numeric value of Key, so the order here must match that enum: value 2 sends
    // Escape, value 12 sends F10. A new enumerator needs its entry at the same position.
    static constexpr Qt::Key kKeys[] = {
        Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_F1,  Qt::Key_Left,   Qt::Key_Right,
        Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Home,   Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown,
        Qt::Key_F10, Qt::Key_Menu,   Qt::Key_F3,     Qt::Key_F5,  Qt::Key_Plus,   Qt::Key_Minus};
    PressQtKey(kKeys[static_cast<int>(key)], held);
}

// Takes capitals only: 'C' is 2 past 'A' and gives Key_A + 2, which is Key_C. A small letter would
// land outside the letter keys.
void PressLetter(char letter, Held held) {
    PressQtKey(static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), held);
}

namespace {

// Looks for the save dialog until it comes or the time is up (each look schedules the next).
void ChooseWhenThere(const std::string& path, int kind, const QString& title, qint64 until) {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->windowTitle() != title) {
        if (QDateTime::currentMSecsSinceEpoch() < until) {
            // Captures by value, as this call's arguments are gone when the timer fires. The
            // deadline is passed on unchanged, so new looks don't extend it.
            QTimer::singleShot(20, [=] { ChooseWhenThere(path, kind, title, until); });
        } else {
            ADD_FAILURE() << "no save dialog came";
        }
        return;
    }
    const QStringList filters = dialog->nameFilters();
    // kind counts from 1: with three filters, 2 picks filters[1]. A value outside the list, such
    // as 0, leaves the dialog's own filter.
    if (kind >= 1 && kind <= filters.size()) {
        dialog->selectNameFilter(filters[kind - 1]);
    }
    dialog->selectFile(QString::fromStdString(path));
    // As typed: the name field is what Open and Save read, whether the dialog's view of the
    // folder has loaded or not.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(QString::fromStdString(path));
    }
    // As Save does (accept is not public on a file dialog).
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

} // namespace

void ChooseInSaveDialog(const std::string& path, int kind, const char* title,
                        int withinMilliseconds) {
    const QString caption = QString::fromUtf8(title);
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + withinMilliseconds;
    // Returns before the dialog exists; the caller then opens it, and its event loop runs the
    // looks.
    QTimer::singleShot(0, [=] { ChooseWhenThere(path, kind, caption, until); });
}

void TurnWheel(CWnd& control, int delta, bool sideways) {
    auto* view = qobject_cast<QAbstractScrollArea*>(QtWidgetOf(control.m_hWnd));
    // A scroll area takes wheel input on its viewport, not on its outer frame.
    QWidget* target = view != nullptr ? view->viewport() : QtWidgetOf(control.m_hWnd);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Qt's sideways delta is positive to the left.
    const QPoint angle = sideways ? QPoint(-delta, 0) : QPoint(0, delta);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QApplication::sendEvent(target, &wheel);
    Pump(20);
}

void TypeText(const std::string& text) {
    for (const char c : text) {
        // The target is looked up anew for each character, so typing follows the focus if a
        // character moves it to another field.
        QTest::keyClick(KeyTarget(), c);
    }
}

QWidget* Widget(CWnd& dialog, int id) {
    CWnd* item = dialog.GetDlgItem(id);
    return item != nullptr ? QtWidgetOf(item->m_hWnd) : nullptr;
}

QLineEdit* LineEdit(CWnd& dialog, int id) {
    return qobject_cast<QLineEdit*>(Widget(dialog, id));
}

void Click(CWnd& dialog, int id) {
    QWidget* widget = Widget(dialog, id);
    // A control built around an inner line edit gets the click on that edit, so that the edit
    // takes the focus.
    if (auto* child = widget->findChild<QLineEdit*>()) {
        widget = child;
    }
    // A click brings its window to the front, as the window manager does.
    if (QApplication::activeWindow() != widget->window()) {
        widget->window()->activateWindow();
        PumpUntil([&] { return QApplication::activeWindow() == widget->window(); }, 1000);
    }
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ClickListItem(CWnd& dialog, int id, int index) {
    auto* list = qobject_cast<QListWidget*>(Widget(dialog, id));
    // visualItemRect is in viewport coordinates, so the click must go to the viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(index)).center());
}

void Type(CWnd& dialog, int id, const std::string& text) {
    QLineEdit* edit = LineEdit(dialog, id);
    // Replaces the old text: with everything selected, Delete empties the field, so an empty text
    // leaves it empty. The keys go straight to this edit, not through KeyTarget.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, ToQt(text));
}

void TypeAddress(CWnd& dialog, int id, const std::string& dotted) {
    Click(dialog, id);
    TypeText(dotted);
}

void CloseBox(CWnd& window) {
    QtWidgetOf(window.m_hWnd)->close();
}

bool IsShown(CWnd& window) {
    return window.m_hWnd != nullptr && QtWidgetOf(window.m_hWnd)->isVisible();
}

bool IsEnabled(HWND window) {
    // A window below a modal one takes no input: Qt blocks it where the system disables it.
    QWidget* widget = QtWidgetOf(window);
    QWidget* modal = QApplication::activeModalWidget();
    // window() leads from a control to its top-level window, so controls inside the modal dialog
    // itself still count as enabled.
    return widget->isEnabled() && (modal == nullptr || modal == widget->window());
}

HWND ActiveWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* active = QApplication::activeWindow();
    // A modeless window the modal one owns (the find dialog) takes the keyboard beside it.
    for (QWidget* owner = active; owner != nullptr && modal != nullptr;
         owner = owner->parentWidget()) {
        if (owner == modal) {
            return QtWindowOf(active);
        }
    }
    return QtWindowOf(modal != nullptr ? modal : active);
}

namespace {
RECT ToRect(const QRect& r) {
    // QRect's right() and bottom() are the last pixel inside, RECT's the first one outside: left
    // 10 and width 50 give right() 59 and a RECT right of 60.
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}
} // namespace

RECT FrameRect(HWND window) {
    QWidget* widget = QtWidgetOf(window);
    // A control's geometry is its parent's; a window's frame is the screen's.
    return ToRect(widget->isWindow() ? widget->frameGeometry()
                                     : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

RECT WorkArea() {
    return ToRect(QGuiApplication::primaryScreen()->availableGeometry());
}

RECT ClientArea(CWnd& window) {
    QWidget* widget = QtWidgetOf(window.m_hWnd);
    return ToRect(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

int TextWidth(CWnd& control) {
    QWidget* widget = QtWidgetOf(control.m_hWnd);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        text = button->text();
    }
    // A widget that is neither label nor push button leaves the text empty and measures 0.
    return widget->fontMetrics().horizontalAdvance(text);
}

int LinesInView(CWnd& control) {
    auto* view = qobject_cast<QAbstractScrollArea*>(QtWidgetOf(control.m_hWnd));
    // Lets pending layout work finish first, since it can still change the scroll bar's page step.
    Pump(20);
    return view->verticalScrollBar()->pageStep();
}

int ScrollBarPosition(CWnd& control) {
    auto* view = qobject_cast<QAbstractScrollArea*>(QtWidgetOf(control.m_hWnd));
    Pump(20);
    return view->verticalScrollBar()->value();
}

void DragScrollBar(CWnd& control, int position) {
    auto* view = qobject_cast<QAbstractScrollArea*>(QtWidgetOf(control.m_hWnd));
    // setValue limits the position to the bar's range and signals the change as a drag would.
    view->verticalScrollBar()->setValue(position);
}

struct BoxAnswerer::Impl {
    QTimer timer;
};

namespace {
UINT IconOf(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Warning:
        return MB_ICONEXCLAMATION;
    case QMessageBox::Information:
        return MB_ICONINFORMATION;
    case QMessageBox::Critical:
        return MB_ICONHAND;
    case QMessageBox::Question:
        return MB_ICONQUESTION;
    default:
        return 0;
    }
}
} // namespace

BoxAnswerer::BoxAnswerer() : m_impl(new Impl) {
    QObject::connect(&m_impl->timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box not on screen is left for a later tick, so nothing is recorded or clicked before
        // it shows.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        // Recorded before the click, which ends the box. The box is expected to have an OK button.
        m_seen.push_back({FromQt(box->windowTitle()), FromQt(box->text()), IconOf(box->icon()),
                          QtWindowOf(box->parentWidget())});
        box->button(QMessageBox::Ok)->click();
    });
    m_impl->timer.start(10);
}

BoxAnswerer::~BoxAnswerer() {
    // Destroys the timer too, which ends the callbacks that use this object.
    delete m_impl;
}

std::string Screenshot(QWidget* widget, const std::string& name) {
    const std::string path = name + ".png";
    widget->window()->grab().save(QString::fromStdString(path));
    return path;
}

CString ClipboardText() {
    return FromQt(QApplication::clipboard()->text());
}

unsigned long ClipboardChanges() {
    static unsigned long changes = 0;
    // Connected once, on the first call, which returns 0. Changes made before that call are not
    // counted, so call it once before the action under test and compare.
    static const bool counting = [] {
        QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [] { ++changes; });
        return true;
    }();
    (void)counting;
    return changes;
}

} // namespace ui_test
