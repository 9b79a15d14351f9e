/*
 * Builds dialog controls as pairs: a Qt widget, and a ControlWindow that answers window messages
 * for it. CreateControl picks both from a template item, then sets geometry, focus policy and
 * visibility. Messages enter through DefProc, where a subclass handles its own and hands the rest
 * to ControlWindow, which serves the text messages through GetText and SetText. User actions
 * travel the other way, from Qt signals or view callbacks to the dialog as WM_COMMAND. The Qt
 * parent owns the widget and the caller owns the window, so the window holds its widget through a
 * QPointer.
 */
#include "platform/qt/ControlWindows.h"
#include "platform/ListOrder.h"

#include "platform/qt/GraphView.h"
#include "platform/qt/IpAddressEdit.h"
#include "platform/qt/LogView.h"
#include "platform/qt/QtIcon.h"
#include "platform/qt/QtText.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// DialogWindow.cpp sets a property of the same name on the dialog's own widget, so FromWidget can
// end at the dialog. The two spellings must stay equal.
const char kWindowProperty[] = "pelko_window";

// Ignores case, so a template may write "BUTTON" or "Button".
bool Is(const TCHAR* windowClass, const char16_t* name) {
    return QString::compare(ToQt(windowClass), QString::fromUtf16(name), Qt::CaseInsensitive) == 0;
}

// A control whose text is its Qt widget's text.
template <class QtWidget> class TextWindow : public ControlWindow {
public:
    TextWindow(HWND parent, int id, QtWidget* widget) : ControlWindow(parent, id, widget) {}
    CString GetText() const override { return FromQt(Typed()->text()); }
    void SetText(const CString& text) override { Typed()->setText(ToQt(text)); }

protected:
    // The cast is unchecked: it holds because the constructor takes a QtWidget and nothing
    // replaces m_widget afterwards.
    QtWidget* Typed() const { return static_cast<QtWidget*>(m_widget.data()); }
};

// A push button; a click notifies the dialog.
class ButtonWindow : public TextWindow<QPushButton> {
public:
    ButtonWindow(HWND parent, int id, QPushButton* button) : TextWindow(parent, id, button) {
        // Qt emits clicked for the keyboard and for click() too, not just for the mouse.
        QObject::connect(button, &QPushButton::clicked, [this] { Notify(BN_CLICKED); });
    }
};

// A check box or a radio button; a click notifies the dialog. A dialog's radio buttons make one
// group, as Qt groups the buttons of one parent.
class CheckWindow : public TextWindow<QAbstractButton> {
public:
    CheckWindow(HWND parent, int id, QAbstractButton* button, bool radio)
        : TextWindow(parent, id, button), m_radio(radio) {
        QObject::connect(button, &QAbstractButton::clicked, [this] { Notify(BN_CLICKED); });
    }
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case BM_GETCHECK:
            return Typed()->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            // setChecked does not emit clicked, so a change made by message sends the dialog no
            // BN_CLICKED. A state other than BST_CHECKED clears the button.
            Typed()->setChecked(wParam == BST_CHECKED);
            return 0;
        // Lets a caller tell radio buttons from check boxes, which share this class.
        case WM_GETDLGCODE:
            return m_radio ? DLGC_RADIOBUTTON : 0;
        default:
            return ControlWindow::DefProc(message, wParam, lParam);
        }
    }

private:
    bool m_radio;
};

// A group box: a frame with a title around other controls.
class GroupBoxWindow : public ControlWindow {
public:
    GroupBoxWindow(HWND parent, int id, QGroupBox* box) : ControlWindow(parent, id, box) {}
    CString GetText() const override {
        return FromQt(static_cast<QGroupBox*>(m_widget.data())->title());
    }
    void SetText(const CString& text) override {
        static_cast<QGroupBox*>(m_widget.data())->setTitle(ToQt(text));
    }
};

// Static text, or a static icon.
using StaticWindow = TextWindow<QLabel>;

// The system's single-line edit takes Up and Down as Left and Right (with Shift they select,
// with Ctrl they step by words); Qt's line edit ignores them.
class SingleLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            // The modifiers are carried over, so Shift+Up arrives as Shift+Left and extends the
            // selection.
            QKeyEvent sideways(event->type(),
                               event->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right,
                               event->modifiers());
            QLineEdit::keyPressEvent(&sideways);
            // Qt looks at the original event to decide whether the key goes on to the parent
            // widget, so the outcome of the substitute is copied back.
            event->setAccepted(sideways.isAccepted());
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    // Qt tells screen readers of the caret that comes with the focus before it tells of the
    // focus: Orca then takes the focus from the caret, without a word, on the first visit to an
    // empty field. The caret is not told here; the focus, told next, brings it.
    void focusInEvent(QFocusEvent* event) override {
        // The update handler is a plain function pointer, so the lambda can capture nothing; the
        // handler it replaces is kept in a static instead.
        static QAccessible::UpdateHandler passOn = nullptr;
        passOn = QAccessible::installUpdateHandler([](QAccessibleEvent* told) {
            if (told->type() == QAccessible::TextCaretMoved ||
                told->type() == QAccessible::TextSelectionChanged) {
                return;
            }
            if (passOn != nullptr) {
                passOn(told);
                return;
            }
            // Qt's own handler is none: the event goes the usual way, to the platform's.
            const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
            // With no handler installed Qt passes the event to the platform. Were the lambda still
            // installed, this call would come straight back to it without end.
            QAccessible::updateAccessibility(told);
            QAccessible::installUpdateHandler(self);
        });
        QLineEdit::focusInEvent(event);
        // The filter lasts only for the base class's focus handling; later caret moves are told as
        // usual.
        QAccessible::installUpdateHandler(passOn);
    }
};

// A single-line edit control.
class EditWindow : public TextWindow<QLineEdit> {
public:
    EditWindow(HWND parent, int id, QLineEdit* edit) : TextWindow(parent, id, edit) {
        // textEdited comes from the user's typing and not from setText, so SetText sends no
        // EN_CHANGE.
        QObject::connect(edit, &QLineEdit::textEdited, [this] { Notify(EN_CHANGE); });
    }
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == EM_SETSEL) {
            const int length = static_cast<int>(Edit()->text().size());
            const int start = static_cast<int>(wParam);
            // A negative end means the end of the text, so 0 and -1 select everything. A negative
            // start, tested next, removes the selection.
            const int end = lParam < 0 ? length : static_cast<int>(lParam);
            if (start < 0) {
                Edit()->deselect();
            } else {
                // Qt wants a start and a length, and both ends are first cut to the text. With 5
                // characters, start 2 and end 50 become setSelection(2, 3). An end before the
                // start gives a negative length, which Qt selects backwards.
                Edit()->setSelection(std::min(start, length),
                                     std::min(end, length) - std::min(start, length));
            }
            return 0;
        }
        if (message == EM_GETSEL) {
            // Without a selection both ends are the caret. With one, the start is its left edge,
            // whichever end the caret is at: 3 characters selected from position 2 give 2 and 5.
            const int start =
                Edit()->hasSelectedText() ? Edit()->selectionStart() : Edit()->cursorPosition();
            const int end = start + static_cast<int>(Edit()->selectedText().size());
            // Start goes in the low word and end in the high word, so each has 16 bits.
            return MAKELPARAM(static_cast<unsigned>(start), static_cast<unsigned>(end));
        }
        return ControlWindow::DefProc(message, wParam, lParam);
    }

private:
    QLineEdit* Edit() const { return Typed(); }
};

// The read-only multi-line edit control.
class MultiLineEditWindow : public ControlWindow {
public:
    MultiLineEditWindow(HWND parent, int id, LogView* view) : ControlWindow(parent, id, view) {
        // The view's commands reach the dialog as a menu's would: no notification code and no
        // control handle, unlike those sent by Notify. The lambda captures the parent's handle and
        // not this object.
        view->SetParentCommand([parent](UINT command) {
            AfxSendMessage(parent, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        });
    }
    CString GetText() const override { return View()->Model().Text(); }
    void SetText(const CString& text) override { View()->Model().SetText(text); }
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        // The log's model sees each message first and fills result when it takes one; the common
        // text messages are reached only for what it declines.
        if (View()->Model().EditMessage(message, wParam, lParam, result)) {
            return result;
        }
        return ControlWindow::DefProc(message, wParam, lParam);
    }

private:
    LogView* View() const { return static_cast<LogView*>(m_widget.data()); }
};

// The graph control of our own; its notifications go to the dialog as WM_COMMAND.
class GraphWindow : public ControlWindow {
public:
    GraphWindow(HWND parent, int id, GraphView* view) : ControlWindow(parent, id, view) {
        view->SetNotify([this](UINT code) { Notify(code); });
    }
    // What screen readers read: the cursor's values, or the summary while there is no cursor.
    CString GetText() const override {
        detail::GraphModel& model = static_cast<GraphView*>(m_widget.data())->Model();
        return model.HasCursor() ? model.CursorText() : model.Summary();
    }
    // The text is derived from the graph's data and cursor, so WM_SETTEXT changes nothing here,
    // although the base class still answers TRUE.
    void SetText(const CString&) override {}
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        if (static_cast<GraphView*>(m_widget.data())
                ->Model()
                .ControlMessage(message, wParam, lParam, result)) {
            return result;
        }
        return ControlWindow::DefProc(message, wParam, lParam);
    }
};

// A single-selection list box; sorted when the template says so.
class ListBoxWindow : public ControlWindow {
public:
    ListBoxWindow(HWND parent, int id, QListWidget* list, bool sorted, bool notify)
        : ControlWindow(parent, id, list), m_sorted(sorted) {
        if (notify) {
            // Only the user's changes are reported, as the list box does.
            QObject::connect(list, &QListWidget::itemSelectionChanged, [this] {
                // Qt signals a selection change whoever caused it. Changing() raises the flag
                // around changes made by message, and this test drops their signals.
                if (!m_changing) {
                    Notify(LBN_SELCHANGE);
                }
            });
        }
    }
    CString GetText() const override { return CString(); }
    void SetText(const CString&) override {}
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        QListWidget* list = List();
        const int index = static_cast<int>(wParam);
        // Computed before the message is known, so it means something only for messages whose
        // wParam is an index. LB_ADDSTRING and the queries without an index ignore it.
        const bool valid = index >= 0 && index < list->count();
        switch (message) {
        case LB_ADDSTRING: {
            const CString added(reinterpret_cast<const TCHAR*>(lParam));
            const QString text = ToQt(added);
            int at = list->count();
            if (m_sorted) {
                // After every line that sorts before it or equal to it.
                int low = 0, high = list->count();
                // A binary search, which relies on the lines being in CompareListText order
                // already. Take four lines and a text equal to the one at index 1: the line at 2
                // sorts after it, so high becomes 2; the line at 1 is equal, so low becomes 2, and
                // the text goes in at 2, behind its equal.
                while (low < high) {
                    const int mid = (low + high) / 2;
                    if (CompareListText(FromQt(list->item(mid)->text()), added) <= 0) {
                        low = mid + 1;
                    } else {
                        high = mid;
                    }
                }
                at = low;
            }
            Changing([&] { list->insertItem(at, text); });
            return at;
        }
        case LB_RESETCONTENT:
            Changing([&] { list->clear(); });
            return 0;
        case LB_DELETESTRING:
            if (!valid) {
                return LB_ERR;
            }
            // takeItem removes the item from the list and hands its ownership to the caller, so it
            // must be deleted here.
            Changing([&] { delete list->takeItem(index); });
            return list->count();
        case LB_GETCOUNT:
            return list->count();
        case LB_GETCURSEL: {
            // The selection is asked for and not the current row, because Qt can keep a current
            // row while nothing is selected.
            const auto selected = list->selectedItems();
            return selected.isEmpty() ? LB_ERR : list->row(selected.first());
        }
        case LB_SETCURSEL:
            // The old selection is cleared even for an index out of range, so -1 leaves nothing
            // selected; the answer is then LB_ERR.
            Changing([&] {
                list->clearSelection();
                if (valid) {
                    list->setCurrentRow(index);
                }
            });
            return valid ? index : LB_ERR;
        case LB_SETITEMDATA:
            if (!valid) {
                return LB_ERR;
            }
            // Stored as 64 bits without a sign, wide enough for a pointer passed in lParam. A line
            // that never got data reads back as 0, since an empty QVariant converts to 0.
            list->item(index)->setData(
                Qt::UserRole, QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
            return 0;
        case LB_GETITEMDATA:
            return valid ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toULongLong())
                         : LB_ERR;
        case LB_GETTEXTLEN:
            return valid ? static_cast<LRESULT>(list->item(index)->text().size()) : LB_ERR;
        case LB_GETTEXT: {
            if (!valid) {
                return LB_ERR;
            }
            const QString text = list->item(index)->text();
            auto* out = reinterpret_cast<TCHAR*>(lParam);
            // The message carries no buffer size, so the caller must provide room for the length
            // from LB_GETTEXTLEN plus one for the terminator. The cast relies on TCHAR being a
            // 16-bit unit like Qt's.
            std::copy_n(reinterpret_cast<const TCHAR*>(text.utf16()), text.size(), out);
            out[text.size()] = 0;
            return static_cast<LRESULT>(text.size());
        }
        default:
            return ControlWindow::DefProc(message, wParam, lParam);
        }
    }

private:
    QListWidget* List() const { return static_cast<QListWidget*>(m_widget.data()); }
    // Runs a change with notifications held back. Qt emits the selection signal during the change
    // itself, so the flag can drop straight after. Calls must not nest: the inner one would lower
    // the flag while the outer change is still running.
    template <class F> void Changing(F change) {
        m_changing = true;
        change();
        m_changing = false;
    }
    bool m_sorted;
    bool m_changing = false;
};

// An address control made of several fields in one widget. The address travels as one 32-bit
// number, both in the messages and to the edit.
class IpAddressWindow : public ControlWindow {
public:
    IpAddressWindow(HWND parent, int id, IpAddressEdit* edit) : ControlWindow(parent, id, edit) {}
    CString GetText() const override {
        std::uint32_t address;
        Edit()->Address(address);
        CString text;
        // The first field is the top byte: 0xC0A80001 splits into 192, 168, 0 and 1.
        text.Format(_T("%u.%u.%u.%u"), address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                    address & 0xff);
        return text;
    }
    void SetText(const CString&) override {}
    // The focus goes to the first field and not to the widget around it; CreateControl sets its
    // focus policy, and the dialog its tab order, on what is returned here.
    QWidget* FocusWidget() const override { return Edit()->Field(0); }
    LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case IPM_GETADDRESS: {
            std::uint32_t address;
            // Read into a local first, so a caller that passes 0 in lParam still gets the return
            // value and nothing is written.
            const int filled = Edit()->Address(address);
            if (lParam != 0) {
                *reinterpret_cast<DWORD*>(lParam) = address;
            }
            return filled;
        }
        case IPM_SETADDRESS:
            Edit()->SetAddress(static_cast<std::uint32_t>(lParam));
            return TRUE;
        case IPM_CLEARADDRESS:
            Edit()->Clear();
            return 0;
        case IPM_ISBLANK:
            return Edit()->IsBlank() ? TRUE : FALSE;
        default:
            return ControlWindow::DefProc(message, wParam, lParam);
        }
    }

private:
    IpAddressEdit* Edit() const { return static_cast<IpAddressEdit*>(m_widget.data()); }
};

} // namespace

ControlWindow::ControlWindow(HWND parent, int id, QWidget* widget)
    : m_parent(parent), m_widget(widget) {
    m_id = id;
    // The cast to HWND comes before the one to void* because FromWidget casts back to HWND; a
    // void* must return to the same pointer type it came from.
    widget->setProperty(kWindowProperty, QVariant::fromValue<void*>(static_cast<HWND>(this)));
}

ControlWindow::~ControlWindow() {
    // The wrapper attached to this control must not keep a dangling handle.
    if (m_pWnd != nullptr && m_pWnd->m_hWnd == this) {
        m_pWnd->m_hWnd = nullptr;
    }
    // Null when Qt deleted the widget first. Otherwise the widget lives on with its Qt parent, and
    // an invalid QVariant removes the property, so that FromWidget no longer finds this object.
    if (m_widget) {
        m_widget->setProperty(kWindowProperty, QVariant());
    }
}

// Walks up from the widget itself, so a field inside an address control leads to that control, and
// a plain child of the dialog leads to the dialog. Null in gives null out, as when no widget has
// the focus.
HWND ControlWindow::FromWidget(QWidget* widget) {
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant v = widget->property(kWindowProperty);
        if (v.isValid()) {
            return static_cast<HWND>(v.value<void*>());
        }
    }
    return nullptr;
}

// The last stop for messages the subclasses pass on. It works through the virtual GetText and
// SetText, so a control gets the text messages by overriding those two. Other messages answer 0.
LRESULT ControlWindow::DefProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        SetText(CString(reinterpret_cast<const TCHAR*>(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
        return GetText().GetLength();
    case WM_GETTEXT: {
        const CString text = GetText();
        const INT_PTR room = static_cast<INT_PTR>(wParam);
        // Without room for even the terminator nothing is written.
        if (room <= 0) {
            return 0;
        }
        // wParam counts the terminator. With room for 5 and a text of 7 characters, 4 are copied,
        // out[4] becomes 0 and 4 is returned.
        const INT_PTR n = std::min(room - 1, text.GetLength());
        auto* out = reinterpret_cast<TCHAR*>(lParam);
        std::copy_n(text.View().data(), n, out);
        out[n] = 0;
        return n;
    }
    default:
        return 0;
    }
}

CString ControlWindow::GetText() const {
    return CString();
}
void ControlWindow::SetText(const CString&) {}

void ControlWindow::Focus() {
    if (QWidget* widget = FocusWidget()) {
        // Qt gives a widget the keyboard focus only in the active window, so the window is
        // activated along with it.
        widget->window()->activateWindow();
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void ControlWindow::Notify(UINT code) {
    // The identifier goes in the low word, the code in the high word and the control's handle in
    // lParam.
    AfxSendMessage(m_parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(m_id), code),
                   reinterpret_cast<LPARAM>(static_cast<HWND>(this)));
}

// The order of the tests matters: the special button kinds come before the plain button, which
// takes all that remain, and ownEdit comes before the ordinary edit. A class not listed gives
// null, and the dialog then leaves the item out.
std::unique_ptr<ControlWindow> CreateControl(HWND dialog, QWidget* parent,
                                             const DialogItemTemplate& item, const QRect& rect,
                                             bool ownEdit) {
    const QString text = ToQt(item.text);
    std::unique_ptr<ControlWindow> window;
    QWidget* widget = nullptr;
    // The low four bits hold the kind of button and the rest are flags: 0x50010003 & 0xF is 3,
    // BS_AUTOCHECKBOX.
    const DWORD buttonKind = item.style & 0xF;
    if (Is(item.windowClass, u"Button") && buttonKind == BS_AUTOCHECKBOX) {
        auto* box = new QCheckBox(text, parent);
        widget = box;
        window = std::make_unique<CheckWindow>(dialog, item.id, box, false);
    } else if (Is(item.windowClass, u"Button") && buttonKind == BS_AUTORADIOBUTTON) {
        auto* radio = new QRadioButton(text, parent);
        widget = radio;
        window = std::make_unique<CheckWindow>(dialog, item.id, radio, true);
    } else if (Is(item.windowClass, u"Button") && buttonKind == BS_GROUPBOX) {
        auto* box = new QGroupBox(text, parent);
        widget = box;
        window = std::make_unique<GroupBoxWindow>(dialog, item.id, box);
    } else if (Is(item.windowClass, u"Button")) {
        auto* button = new QPushButton(text, parent);
        // An auto-default button takes Enter while it has the focus; the default button takes it
        // when no such button has.
        button->setAutoDefault(true);
        button->setDefault((item.style & 0xF) == BS_DEFPUSHBUTTON);
        widget = button;
        window = std::make_unique<ButtonWindow>(dialog, item.id, button);
    } else if (Is(item.windowClass, u"Static")) {
        auto* label = new QLabel(parent);
        // The low five bits hold the kind of static. An icon's text names its resource by number:
        // "#128" loads icon 128, and a text without "#" asks for icon 0.
        if ((item.style & 0x1F) == SS_ICON) {
            // An icon static sizes itself to the icon.
            HICON icon = AfxLoadIcon(text.startsWith(u'#') ? text.mid(1).toUInt() : 0);
            const int size = GetSystemMetrics(SM_CXICON);
            if (icon != nullptr) {
                label->setPixmap(IconPixmap(icon, size));
            }
            // Only the position comes from the template. The label takes this size even when no
            // icon was loaded.
            label->setGeometry(rect.x(), rect.y(), size, size);
        } else {
            label->setText(text);
            // Qt's default format guesses, and could take a text with tags for rich text; plain
            // text shows it as written.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        widget = label;
        // The window returns the label's text, which is empty for an icon.
        window = std::make_unique<StaticWindow>(dialog, item.id, label);
    } else if (ownEdit) {
        auto* view = new LogView(parent);
        if ((item.exStyle & WS_EX_DLGMODALFRAME) != 0) {
            view->SetModalFrame();
        }
        widget = view;
        window = std::make_unique<MultiLineEditWindow>(dialog, item.id, view);
    } else if (Is(item.windowClass, u"Edit")) {
        // The template's text is not put into the edit, which starts empty.
        auto* edit = new SingleLineEdit(parent);
        edit->setFrame((item.style & WS_BORDER) != 0);
        edit->setReadOnly((item.style & ES_READONLY) != 0);
        widget = edit;
        window = std::make_unique<EditWindow>(dialog, item.id, edit);
    } else if (Is(item.windowClass, u"ListBox")) {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // Lets Qt measure one line and use its height for all of them.
        list->setUniformItemSizes(true);
        list->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
        widget = list;
        window = std::make_unique<ListBoxWindow>(
            dialog, item.id, list, (item.style & LBS_SORT) != 0, (item.style & LBS_NOTIFY) != 0);
    } else if (Is(item.windowClass, u"PelkoGraph")) {
        auto* view = new GraphView(parent);
        widget = view;
        window = std::make_unique<GraphWindow>(dialog, item.id, view);
    } else if (Is(item.windowClass, u"SysIPAddress32")) {
        auto* edit = new IpAddressEdit(parent);
        widget = edit;
        window = std::make_unique<IpAddressWindow>(dialog, item.id, edit);
    } else {
        return nullptr;
    }
    // Keeps the icon size set above from being overwritten by the template's. The class has to be
    // tested as well, because the same bits mean other things elsewhere: SS_ICON and
    // BS_AUTOCHECKBOX are both 3.
    if (!((item.style & 0x1F) == SS_ICON && Is(item.windowClass, u"Static"))) {
        widget->setGeometry(rect);
    }
    const bool tabStop = (item.style & WS_TABSTOP) != 0;
    QWidget* focus = window->FocusWidget();
    // Labels and group boxes never take the focus, even with WS_TABSTOP in their style.
    if (qobject_cast<QLabel*>(widget) != nullptr || qobject_cast<QGroupBox*>(widget) != nullptr) {
        widget->setFocusPolicy(Qt::NoFocus);
    } else if (!tabStop) {
        // Without WS_TABSTOP the Tab key passes the control by, but a click still gives it the
        // focus.
        focus->setFocusPolicy(Qt::ClickFocus);
    } else {
        focus->setFocusPolicy(Qt::StrongFocus);
    }
    // An item without WS_VISIBLE must be hidden explicitly, or Qt would show it together with the
    // dialog.
    widget->setVisible((item.style & WS_VISIBLE) != 0);
    widget->setEnabled((item.style & WS_DISABLED) == 0);
    return window;
}
