// Dialogs on Qt: a window made from a template in dialog units, with absolutely placed controls
// that never move, a window menu of its own, timers and the keyboard conventions of a dialog
// (Enter for the default button, Escape and the close box for IDCANCEL, F1 for help). Painting
// and message boxes have files of their own.
#include "platform/CDialog.h"
#include "platform/detail/AccessibleNames.h"
#include "platform/detail/OwnEdits.h"
#include "platform/qt/ControlWindows.h"
#include "platform/qt/LogAccessible.h"
#include "platform/qt/MenuItems.h"
#include "platform/qt/QtIcon.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtWindow.h"
#include "platform/qt/QtWindowAccess.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <vector>

namespace {

class DialogWindowQt;

class DialogWidget : public QDialog {
public:
    DialogWidget(DialogWindowQt& window, QWidget* owner, Qt::WindowFlags flags)
        : QDialog(owner, flags), m_window(window) {
        // Alt+Space belongs to the window menu wherever the focus is; no control sees it.
        qApp->installEventFilter(this);
    }
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DialogWindowQt& m_window;
};

int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) /
                            denominator);
}

class DialogWindowQt : public qt_backend::DialogWindow {
public:
    DialogWindowQt(const DialogTemplate& t, HWND owner) : m_template(t), m_owner(owner) {
        // Screen readers read the log and the edits through interfaces of ours, installed
        // before any control exists: a screen reader may ask for a control's interface as soon
        // as it is named, and Qt keeps the first answer.
        QAccessible::installFactory(LogAccessibleFactory);
        QWidget* ownerWidget = owner != nullptr ? WidgetOf(owner) : nullptr;
        Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if ((t.style & WS_SYSMENU) != 0) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
        // A window of its own on the taskbar, or a dialog over its owner.
        flags |= ((t.exStyle & WS_EX_APPWINDOW) != 0 || ownerWidget == nullptr) ? Qt::Window
                                                                                : Qt::Dialog;
        m_widget = new DialogWidget(*this, ownerWidget, flags);
        m_widget->setWindowTitle(ToQt(t.caption));
        m_widget->setProperty("pelko_window", QVariant::fromValue<void*>(static_cast<HWND>(this)));

        // "MS Shell Dlg" stands for the desktop's default sans-serif font.
        QFont font = QApplication::font();
        font.setPointSize(t.pointSize > 0 ? t.pointSize : 8);
        m_widget->setFont(font);
        const QFontMetrics metrics(font);
        const int alphabet = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        m_baseX = (alphabet / 26 + 1) / 2;
        m_baseY = metrics.height();

        const QSize size(ToPixelsX(t.cx), ToPixelsY(t.cy));
        m_widget->resize(size);
        if ((t.style & WS_THICKFRAME) == 0) {
            m_widget->setFixedSize(size);
        }

        QWidget* previousTabStop = nullptr;
        // A label's mnemonic moves the focus to the next control that takes it, as in the
        // dialog manager.
        QLabel* mnemonicLabel = nullptr;
        QLabel* previousLabel = nullptr;
        for (int i = 0; i < t.itemCount; ++i) {
            const DialogItemTemplate& item = t.items[i];
            const QRect rect(ToPixelsX(item.x), ToPixelsY(item.y), ToPixelsX(item.cx),
                             ToPixelsY(item.cy));
            auto control = CreateControl(this, m_widget, item, rect, detail::IsOwnEdit(t, item));
            if (!control) {
                continue;
            }
            auto* label = qobject_cast<QLabel*>(control->Widget());
            // A label ties itself to the control after it, which it names: screen readers then
            // read it with that control and not as loose text of the dialog.
            if (previousLabel != nullptr && label == nullptr &&
                qobject_cast<QPushButton*>(control->Widget()) == nullptr &&
                previousLabel->buddy() == nullptr) {
                previousLabel->setBuddy(control->Widget());
            }
            previousLabel = label;
            if (label != nullptr && (item.style & SS_NOPREFIX) == 0 &&
                label->text().contains(u'&')) {
                mnemonicLabel = label;
            }
            if ((item.style & WS_TABSTOP) != 0) {
                if (mnemonicLabel != nullptr) {
                    mnemonicLabel->setBuddy(control->FocusWidget());
                    mnemonicLabel = nullptr;
                }
                if (previousTabStop != nullptr) {
                    QWidget::setTabOrder(previousTabStop, control->FocusWidget());
                } else {
                    m_firstTabStop = control.get();
                }
                previousTabStop = control->FocusWidget();
            }
            // The name screen readers speak, as the desktop platform names dialog controls.
            const CString name = detail::AccessibleNameOf(t, i);
            if (!name.IsEmpty()) {
                control->Widget()->setAccessibleName(ToQt(name));
            }
            m_items.push_back(std::move(control));
        }

        m_systemMenu.items.push_back({MF_STRING, SC_MOVE, CString(_T("&Move"))});
        if ((t.style & WS_THICKFRAME) != 0) {
            m_systemMenu.items.push_back({MF_STRING, SC_SIZE, CString(_T("&Size"))});
        }
        m_systemMenu.items.push_back({MF_SEPARATOR, 0, CString()});
        m_systemMenu.items.push_back({MF_STRING, SC_CLOSE, CString(_T("&Close\tAlt+F4"))});
    }

    ~DialogWindowQt() override {
        for (auto& [id, timer] : m_timers) {
            timer->stop();
        }
        m_items.clear();
        delete m_widget;
    }

    static QWidget* WidgetOf(HWND window);

    int ToPixelsX(int units) const { return MulDiv(units, m_baseX, 4); }
    int ToPixelsY(int units) const { return MulDiv(units, m_baseY, 8); }

    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_SETICON: {
            HICON& slot = wParam == ICON_BIG ? m_bigIcon : m_smallIcon;
            HICON previous = slot;
            slot = reinterpret_cast<HICON>(lParam);
            ApplyIcons();
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_SYSCOMMAND:
            qt_backend::SystemCommand(this, static_cast<UINT>(wParam) & 0xFFF0);
            return 0;
        case WM_CLOSE:
            // A dialog closes as if Cancel had been pressed.
            AfxSendMessage(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return 0;
        case WM_ICONERASEBKGND:
            qt_backend::EraseBackground(this, reinterpret_cast<HDC>(wParam));
            return TRUE;
        default:
            return 0;
        }
    }

    CString GetText() const override { return FromQt(m_widget->windowTitle()); }
    void SetText(const CString& text) override { m_widget->setWindowTitle(ToQt(text)); }
    void Focus() override { m_widget->setFocus(Qt::OtherFocusReason); }
    HWND Parent() const override { return m_owner; }

    void Place() {
        // No position in the template: centred over the owner, or on the screen.
        QRect area;
        if (QWidget* owner = m_owner != nullptr ? WidgetOf(m_owner) : nullptr) {
            area = owner->frameGeometry();
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            area = screen->availableGeometry();
        }
        if (m_template.x == 0 && m_template.y == 0 && area.isValid()) {
            QRect frame(QPoint(0, 0), m_widget->size());
            frame.moveCenter(area.center());
            // As the dialog manager does: within the work area where it fits, and never with
            // its top-left corner (title bar, window menu) off it.
            QScreen* screen = QGuiApplication::screenAt(area.center());
            if (screen == nullptr) {
                screen = QGuiApplication::primaryScreen();
            }
            if (screen != nullptr) {
                const QRect work = screen->availableGeometry();
                frame.moveLeft(std::max(work.left(),
                                        std::min(frame.left(), work.right() + 1 - frame.width())));
                frame.moveTop(std::max(work.top(),
                                       std::min(frame.top(), work.bottom() + 1 - frame.height())));
            }
            m_widget->move(frame.topLeft());
        } else {
            m_widget->move(ToPixelsX(m_template.x), ToPixelsY(m_template.y));
        }
    }

    void FocusFirstTabStop() {
        if (m_firstTabStop != nullptr) {
            m_firstTabStop->Focus();
        }
    }

    int RunModal() override {
        Place();
        m_widget->setWindowModality(Qt::ApplicationModal);
        m_widget->show();
        FocusFirstTabStop();
        m_widget->activateWindow();
        return m_widget->exec();
    }

    void ShowModeless() override {
        Place();
        m_widget->show();
        FocusFirstTabStop();
    }

    void End(int result) override { m_widget->done(result); }

    HWND Item(int id) const override {
        for (const auto& item : m_items) {
            if (item->m_id == id) {
                return item.get();
            }
        }
        return nullptr;
    }

    void SetTimer(UINT_PTR id, UINT milliseconds) override {
        QTimer*& timer = m_timers[id];
        if (timer == nullptr) {
            timer = new QTimer(m_widget);
            QObject::connect(timer, &QTimer::timeout,
                             [this, id] { AfxSendMessage(this, WM_TIMER, id, 0); });
        }
        timer->start(static_cast<int>(milliseconds));
    }

    bool KillTimer(UINT_PTR id) override {
        auto found = m_timers.find(id);
        if (found == m_timers.end()) {
            return false;
        }
        found->second->stop();
        return true;
    }

    HMENU SystemMenu() override {
        return (m_template.style & WS_SYSMENU) != 0 ? &m_systemMenu : nullptr;
    }

    bool IsMinimized() const override { return m_widget->isMinimized(); }

    RECT ClientRect() const override { return RECT{0, 0, m_widget->width(), m_widget->height()}; }

    RECT WindowRect() const override {
        const QRect frame = m_widget->frameGeometry();
        return RECT{frame.left(), frame.top(), frame.left() + frame.width(),
                    frame.top() + frame.height()};
    }

    // A top-level widget moves by its frame, as a window's place is given on Windows.
    void MoveTo(int x, int y) override { m_widget->move(x, y); }

    void PopUpSystemMenu(const QPoint& at) {
        if (SystemMenu() == nullptr) {
            return;
        }
        QMenu menu(m_widget);
        for (const auto& item : m_systemMenu.items) {
            if ((item.flags & MF_SEPARATOR) != 0) {
                menu.addSeparator();
                continue;
            }
            QAction* action = qt_backend::AddMenuItem(menu, item.text,
                                                      (item.flags & (MF_GRAYED | MF_DISABLED)) == 0,
                                                      false, (item.flags & MF_CHECKED) != 0);
            action->setData(item.id);
        }
        // Once the menu is gone, as the system sends its command.
        if (const int chosen = qt_backend::RunMenu(menu, at)) {
            AfxSendMessage(this, WM_SYSCOMMAND, static_cast<WPARAM>(chosen), 0);
        }
    }

    QWidget* Widget() const { return m_widget; }

private:
    void ApplyIcons() {
        QIcon icon;
        for (HICON h : {m_bigIcon, m_smallIcon}) {
            if (h != nullptr) {
                for (const QSize& size : h->icon.availableSizes()) {
                    icon.addPixmap(h->icon.pixmap(size));
                }
            }
        }
        m_widget->setWindowIcon(icon);
    }

    const DialogTemplate& m_template;
    HWND m_owner;
    DialogWidget* m_widget = nullptr;
    std::vector<std::unique_ptr<ControlWindow>> m_items;
    ControlWindow* m_firstTabStop = nullptr;
    std::map<UINT_PTR, QTimer*> m_timers;
    HMENU__ m_systemMenu;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    int m_baseX = 6;
    int m_baseY = 13;
};

QWidget* DialogWindowQt::WidgetOf(HWND window) {
    if (auto* dialog = dynamic_cast<DialogWindowQt*>(window)) {
        return dialog->m_widget;
    }
    if (auto* control = dynamic_cast<ControlWindow*>(window)) {
        return control->Widget();
    }
    return nullptr;
}

void DialogWidget::reject() {
    AfxSendMessage(&m_window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void DialogWidget::closeEvent(QCloseEvent* event) {
    // The close box is the window menu's Close.
    event->ignore();
    AfxSendMessage(&m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool DialogWidget::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                     event->type() == QEvent::ShortcutOverride;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!key || widget == nullptr || widget->window() != this) {
        return false;
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    if (event->type() != QEvent::ShortcutOverride) {
        qt_backend::NoteKeyModifiers(press->modifiers());
    }
    if (press->key() == Qt::Key_Space && press->modifiers() == Qt::AltModifier) {
        if (event->type() == QEvent::KeyPress) {
            m_window.PopUpSystemMenu(mapToGlobal(QPoint(0, 0)));
        }
        return true;
    }
    // Once, where the key is delivered first: an ignored key travels on to the parents.
    if (event->type() != QEvent::KeyPress ||
        widget != (QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : this)) {
        return false;
    }
    // The dialog's modal loop offers each key to the framework before the control sees it.
    const int virtualKey = qt_backend::VirtualKey(press->key());
    if (virtualKey == 0) {
        return false;
    }
    HWND target = QtWindowOf(widget);
    MSG msg{target != nullptr ? target : &m_window,
            WM_KEYDOWN,
            static_cast<WPARAM>(virtualKey),
            0,
            0,
            {}};
    return AfxPreTranslateMessage(&m_window, &msg) != FALSE;
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        AfxSendMessage(&m_window, WM_HELP, 0, 0);
        return;
    }
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        AfxSendMessage(&m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogWidget::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    AfxSendMessage(&m_window, WM_PAINT, 0, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
    m_window.PopUpSystemMenu(event->globalPos());
}

} // namespace

namespace qt_backend {

std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner) {
    if (QApplication::instance() == nullptr) {
        return nullptr;
    }
    return std::make_unique<DialogWindowQt>(dialogTemplate, owner);
}

void SystemCommand(HWND window, UINT command) {
    QWidget* widget = DialogWindowQt::WidgetOf(window);
    if (widget == nullptr) {
        return;
    }
    switch (command) {
    case SC_CLOSE:
        AfxSendMessage(window, WM_CLOSE, 0, 0);
        break;
    case SC_MOVE:
        if (QWindow* handle = widget->windowHandle()) {
            handle->startSystemMove();
        }
        break;
    case SC_SIZE:
        if (QWindow* handle = widget->windowHandle()) {
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        }
        break;
    case SC_MINIMIZE:
        widget->showMinimized();
        break;
    case SC_RESTORE:
        widget->showNormal();
        break;
    default:
        break;
    }
}

} // namespace qt_backend

namespace detail {

HWND FocusedWindow() {
    return ControlWindow::FromWidget(QApplication::focusWidget());
}

} // namespace detail

QWidget* QtWidgetOf(HWND window) {
    return DialogWindowQt::WidgetOf(window);
}

HWND QtWindowOf(QWidget* widget) {
    return ControlWindow::FromWidget(widget);
}
