// The framework's window operations on the Qt backend's windows.
#include "platform/qt/ControlWindows.h"
#include "platform/qt/QtWindow.h"

#include <QCoreApplication>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// The windows that exist: a message queued from another thread may outlive its window.
std::unordered_set<HWND>& LiveWindows() {
    static std::unordered_set<HWND> windows;
    return windows;
}

// Null for a control or a null handle; the dialog operations below then do nothing or return
// false, null or an empty rectangle.
qt_backend::DialogWindow* AsDialog(HWND window) {
    return dynamic_cast<qt_backend::DialogWindow*>(window);
}

// Modeless dialogs live until they are ended or destroyed.
std::vector<std::unique_ptr<qt_backend::DialogWindow>>& Modeless() {
    static std::vector<std::unique_ptr<qt_backend::DialogWindow>> windows;
    return windows;
}

// Links object and window both ways before WM_INITDIALOG, so a handler can already use m_hWnd.
// While it runs, the window is neither shown nor in the Modeless list. If no window could be made,
// the object is left untouched.
std::unique_ptr<qt_backend::DialogWindow> MakeDialog(const DialogTemplate& dialogTemplate,
                                                     HWND owner, CWnd* object) {
    auto window = qt_backend::CreateDialogWindow(dialogTemplate, owner);
    if (window) {
        object->m_hWnd = window.get();
        window->m_pWnd = object;
        AfxSendMessage(window.get(), WM_INITDIALOG, 0, 0);
    }
    return window;
}

// Null for a position outside the menu. The pointer is good only until the menu's items change.
const HMENU__::Item* ItemAt(HMENU menu, int position) {
    return position >= 0 && position < static_cast<int>(menu->items.size())
               ? &menu->items[static_cast<size_t>(position)]
               : nullptr;
}

// The object's handle is cleared only if it still names this window, as the object may have been
// given another since. Call it while the window exists, or the object keeps a dangling handle.
void Detach(HWND window) {
    if (window->m_pWnd != nullptr && window->m_pWnd->m_hWnd == window) {
        window->m_pWnd->m_hWnd = nullptr;
    }
    window->m_pWnd = nullptr;
}

// A window's end ends the modeless dialogs it owns first, as the system destroys owned windows
// with their owner: their Qt widgets are the owner's children.
void DestroyOwned(HWND owner) {
    auto& windows = Modeless();
    for (auto it = windows.begin(); it != windows.end();) {
        if ((*it)->Parent() == owner) {
            // Taken out of the list before it is destroyed, because the recursion below erases
            // from the same vector.
            std::unique_ptr<qt_backend::DialogWindow> owned = std::move(*it);
            windows.erase(it);
            DestroyOwned(owned.get());
            Detach(owned.get());
            owned.reset();
            // The recursion may have removed entries anywhere, so the old iterator is no use. With
            // A owned by the owner and B by A, the list [A, B] becomes [B], the recursion empties
            // it, and the loop ends at the new begin.
            it = windows.begin();
        } else {
            ++it;
        }
    }
}

} // namespace

HWND__::HWND__() {
    LiveWindows().insert(this);
}

HWND__::~HWND__() {
    LiveWindows().erase(this);
}

// Looks up the address without following it, so it may be asked about a handle whose window is
// already deleted.
bool HWND__::IsLive(HWND window) {
    return LiveWindows().count(window) != 0;
}

namespace detail {

// Returns at once; true means queued, not handled. The call is queued on the application object
// because the window may be gone by then, which is checked only on delivery. The parameters are
// copied as numbers, so whatever they point to must last until the message is handled.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    return QMetaObject::invokeMethod(
        application,
        [=] {
            if (HWND__::IsLive(window)) {
                Send(window, message, wParam, lParam);
            }
        },
        Qt::QueuedConnection);
}

CWnd* AttachedObject(HWND window) {
    return window->m_pWnd;
}

// Sets the window's side only; the object's m_hWnd is left to the caller.
void Attach(HWND window, CWnd* object) {
    window->m_pWnd = object;
}

// The wrapper is made on the first request and owned by the window, so later calls return the same
// one and it ends with the window. It is not put in m_pWnd, so messages still go to the window's
// own handling.
CWnd* TemporaryObject(HWND window) {
    if (!window->m_pTemporary) {
        window->m_pTemporary = std::make_unique<CWnd>();
        window->m_pTemporary->m_hWnd = window;
    }
    return window->m_pTemporary.get();
}

// Handled before it returns, unlike Post. A window without an object goes straight to its own
// handling.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window->m_pWnd != nullptr ? AfxCallWndProc(window->m_pWnd, message, wParam, lParam)
                                     : window->DefProc(message, wParam, lParam);
}

// Goes past the object, where Send would hand the message to it again.
LRESULT DefProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window->DefProc(message, wParam, lParam);
}

CString WindowText(HWND window) {
    return window->GetText();
}

void SetWindowText(HWND window, const CString& text) {
    window->SetText(text);
}

HWND Parent(HWND window) {
    return window->Parent();
}

int ControlId(HWND window) {
    return window->m_id;
}

void Focus(HWND window) {
    window->Focus();
}

// Returns -1 if the dialog could not be made, otherwise the result of the modal run.
INT_PTR RunModalDialog(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object) {
    auto window = MakeDialog(dialogTemplate, owner, object);
    if (!window) {
        return -1;
    }
    const int result = window->RunModal();
    // Owned dialogs go first, while this window and its widget still exist; then the object lets
    // go of the handle, and the window itself is deleted on return.
    DestroyOwned(window.get());
    Detach(window.get());
    return result;
}

HWND CreateModelessDialog(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object) {
    auto window = MakeDialog(dialogTemplate, owner, object);
    if (!window) {
        return nullptr;
    }
    window->ShowModeless();
    // The list owns the window from here on, and the caller gets a plain handle. Growth of the
    // list moves the pointers, not the windows, so handles stay valid.
    Modeless().push_back(std::move(window));
    return Modeless().back().get();
}

void EndDialog(HWND dialog, int result) {
    if (auto* window = AsDialog(dialog)) {
        window->End(result);
    }
}

void NoteModeless(HWND, bool) {
    // Qt's dialogs take their own keys.
}

// Finds only modeless dialogs. A modal one belongs to RunModalDialog and is not in the list, so
// nothing happens to it here.
void DestroyDialog(HWND dialog) {
    auto& windows = Modeless();
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [&](const auto& window) { return window.get() == dialog; });
    if (found != windows.end()) {
        // Must come before the erase, which deletes the window.
        Detach(dialog);
        windows.erase(found);
    }
}

HWND DialogItem(HWND dialog, int id) {
    auto* window = AsDialog(dialog);
    return window != nullptr ? window->Item(id) : nullptr;
}

bool SetTimer(HWND window, UINT_PTR id, UINT milliseconds) {
    auto* dialog = AsDialog(window);
    if (dialog == nullptr) {
        return false;
    }
    dialog->SetTimer(id, milliseconds);
    return true;
}

bool KillTimer(HWND window, UINT_PTR id) {
    auto* dialog = AsDialog(window);
    return dialog != nullptr && dialog->KillTimer(id);
}

bool IsMinimized(HWND window) {
    auto* dialog = AsDialog(window);
    return dialog != nullptr && dialog->IsMinimized();
}

void EnableWindow(HWND window, bool enable) {
    if (auto* control = dynamic_cast<ControlWindow*>(window)) {
        if (QWidget* widget = control->Widget()) {
            widget->setEnabled(enable);
        }
    }
}

// Whatever is not a control with a widget counts as enabled, in step with EnableWindow, which
// leaves it alone.
bool IsWindowEnabled(HWND window) {
    auto* control = dynamic_cast<ControlWindow*>(window);
    return control == nullptr || control->Widget() == nullptr || control->Widget()->isEnabled();
}

RECT ClientRect(HWND window) {
    auto* dialog = AsDialog(window);
    return dialog != nullptr ? dialog->ClientRect() : RECT{0, 0, 0, 0};
}

RECT WindowRect(HWND window) {
    auto* dialog = AsDialog(window);
    return dialog != nullptr ? dialog->WindowRect() : RECT{0, 0, 0, 0};
}

void MoveWindowTo(HWND window, int x, int y) {
    if (auto* dialog = AsDialog(window)) {
        dialog->MoveTo(x, y);
    }
}

HMENU SystemMenu(HWND window) {
    auto* dialog = AsDialog(window);
    return dialog != nullptr ? dialog->SystemMenu() : nullptr;
}

bool AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const CString& text) {
    menu->items.push_back({flags, static_cast<UINT>(id), text});
    return true;
}

int MenuItemCount(HMENU menu) {
    return static_cast<int>(menu->items.size());
}

// 0 stands for a separator as well as for a position outside the menu.
UINT MenuItemId(HMENU menu, int position) {
    const auto* item = ItemAt(menu, position);
    return item != nullptr && (item->flags & MF_SEPARATOR) == 0 ? item->id : 0;
}

UINT MenuItemState(HMENU menu, int position) {
    const auto* item = ItemAt(menu, position);
    // 0 is also the state of a plain enabled, unchecked item, so it does not prove that the
    // position is missing.
    return item != nullptr ? (item->flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED))
                           : 0;
}

// Changes the check bit alone and returns the old one. Flags MF_GRAYED | MF_CHECKED (0x9) with
// check 0 return 0x8 and leave 0x1. Only the first item with the id is changed.
UINT CheckMenuItem(HMENU menu, UINT id, UINT check) {
    for (auto& item : menu->items) {
        if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            const UINT previous = item.flags & MF_CHECKED;
            item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
            return previous;
        }
    }
    // All bits set, since 0 already means an item that was found unchecked.
    return static_cast<UINT>(-1);
}

// The caller owns the menu and gives it back through DestroyMenu.
HMENU CreatePopupMenu() {
    return new HMENU__;
}

void DestroyMenu(HMENU menu) {
    delete menu;
}

// Works as CheckMenuItem does, on the two disabling bits: a value with neither of them enables the
// item.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    for (auto& item : menu->items) {
        if ((item.flags & MF_SEPARATOR) == 0 && item.id == id) {
            const UINT previous = item.flags & (MF_GRAYED | MF_DISABLED);
            item.flags =
                (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
            return previous;
        }
    }
    return static_cast<UINT>(-1);
}

CString MenuItemText(HMENU menu, int position) {
    const auto* item = ItemAt(menu, position);
    return item != nullptr ? item->text : CString();
}

} // namespace detail
