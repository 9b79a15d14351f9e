// Dialogs on the system's own dialog functions: templates built in memory, the dialog procedure
// that attaches the framework object, placement, and the dialog's controls by identifier.
#include "platform/detail/AccessibleNames.h"
#include "platform/detail/Backend.h"
#include "platform/detail/OwnEdits.h"
#include "platform/detail/WindowClass.h"
#include "platform/win32/AccessibleOverride.h"
#include "platform/win32/DialogTemplateEx.h"
#include "platform/win32/GraphWindow.h"
#include "platform/win32/LogWindow.h"
#include "platform/win32/WindowRegistry.h"

#include <algorithm>
#include <vector>

using namespace win32_backend;

namespace {

// Where a dialog whose template gives no position goes: centred over its owner, or on the
// work area; kept on the work area where it fits, its top-left corner never off it.
void PlaceDialog(HWND dialog, HWND owner) {
    RECT frame;
    GetWindowRect(dialog, &frame);
    RECT area;
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(
            MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTOPRIMARY), &info);
        area = info.rcWork;
    }
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT work = info.rcWork;
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    LONG x = area.left + (area.right - area.left - width) / 2;
    LONG y = area.top + (area.bottom - area.top - height) / 2;
    x = std::max(work.left, std::min(x, work.right - width));
    y = std::max(work.top, std::min(y, work.bottom - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct DialogStart {
    CWnd* object;
    const DialogTemplate* dialogTemplate;
    HWND owner;
    bool modal;
};

const wchar_t* OwnClass(const DialogTemplate& dialogTemplate, const DialogItemTemplate& item) {
    if (detail::IsWindowClass(item.windowClass, "PelkoGraph")) {
        return win32_backend::RegisterGraphWindowClass();
    }
    return detail::IsOwnEdit(dialogTemplate, item) ? win32_backend::RegisterLogWindowClass()
                                                   : nullptr;
}

// The dialog procedure: it attaches the object when the dialog starts; from then on the
// window's messages reach the object through FrameworkProc before the dialog manager.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    const auto* start = reinterpret_cast<const DialogStart*>(lParam);
    WindowData& data = Subclass(dialog);
    data.object = start->object;
    data.modal = start->modal;
    data.dialogTemplate = start->dialogTemplate;
    start->object->m_hWnd = dialog;
    if (start->dialogTemplate->x == 0 && start->dialogTemplate->y == 0) {
        PlaceDialog(dialog, start->owner);
    }
    // The names screen readers speak, as on every system: without the label's colon, and for
    // the controls without a label, the template's.
    const DialogTemplate& layout = *start->dialogTemplate;
    for (int i = 0; i < layout.itemCount; ++i) {
        const CString name = detail::AccessibleNameOf(layout, i);
        HWND control = GetDlgItem(dialog, layout.items[i].id);
        if (!name.IsEmpty() && control != nullptr) {
            win32_backend::NameForScreenReaders(control, name,
                                                OwnClass(layout, layout.items[i]) != nullptr);
        }
    }
    const LRESULT focusFirst = AfxCallWndProc(start->object, WM_INITDIALOG, wParam, 0);
    if (focusFirst != FALSE && wParam != 0) {
        // The dialog manager's own focus move rather than the plain one it would make on return:
        // the default button follows the focus from the very first key.
        ::SendMessageW(dialog, WM_NEXTDLGCTL, wParam, TRUE);
        return FALSE;
    }
    return focusFirst;
}

// The dialog manager's modal loop offers each message to the thread's message filters before
// the dialog sees it: there the framework's objects get their PreTranslateMessage.
// Modeless dialogs beside the modal one: the modal loop hands their keys to the dialog manager
// here, as a program's own message loop would with IsDialogMessage.
std::vector<HWND>& ModelessDialogs() {
    static std::vector<HWND> dialogs;
    return dialogs;
}

LRESULT CALLBACK FilterInput(int code, WPARAM wParam, LPARAM lParam) {
    // IsDialogMessage offers the message to the filters again: once is enough.
    static thread_local bool filtering = false;
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (!filtering && code == MSGF_DIALOGBOX && msg->hwnd != nullptr &&
        msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        filtering = true;
        HWND root = GetAncestor(msg->hwnd, GA_ROOT);
        const std::vector<HWND>& modeless = ModelessDialogs();
        const bool handled =
            root != nullptr &&
            ((Find(root) != nullptr && AfxPreTranslateMessage(root, msg)) ||
             (std::find(modeless.begin(), modeless.end(), root) != modeless.end() &&
              IsWindow(root) && IsDialogMessageW(root, msg)));
        filtering = false;
        if (handled) {
            return TRUE;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// One filter for the thread, however deep modal dialogs nest.
class InputFilter {
public:
    InputFilter() {
        if (s_depth++ == 0) {
            s_hook = SetWindowsHookExW(WH_MSGFILTER, FilterInput, nullptr, GetCurrentThreadId());
        }
    }
    ~InputFilter() {
        if (--s_depth == 0 && s_hook != nullptr) {
            UnhookWindowsHookEx(s_hook);
            s_hook = nullptr;
        }
    }
    InputFilter(const InputFilter&) = delete;
    InputFilter& operator=(const InputFilter&) = delete;

private:
    static thread_local int s_depth;
    static thread_local HHOOK s_hook;
};
thread_local int InputFilter::s_depth = 0;
thread_local HHOOK InputFilter::s_hook = nullptr;

} // namespace

namespace detail {

INT_PTR RunModalDialog(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object) {
    const std::vector<DWORD> bytes = win32_backend::BuildDialogTemplateEx(dialogTemplate, OwnClass);
    DialogStart start{object, &dialogTemplate, owner, true};
    const InputFilter filter;
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                   reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                                   DialogProc, reinterpret_cast<LPARAM>(&start));
}

HWND CreateModelessDialog(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object) {
    const std::vector<DWORD> bytes = win32_backend::BuildDialogTemplateEx(dialogTemplate, OwnClass);
    DialogStart start{object, &dialogTemplate, owner, false};
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                             reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                                             DialogProc, reinterpret_cast<LPARAM>(&start));
    if (dialog != nullptr) {
        ShowWindow(dialog, SW_SHOW);
        NoteModeless(dialog, true);
    }
    return dialog;
}

void NoteModeless(HWND dialog, bool living) {
    std::vector<HWND>& dialogs = ModelessDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
    if (living) {
        dialogs.push_back(dialog);
    }
}

void EndDialog(HWND dialog, int result) {
    const WindowData* data = Find(dialog);
    if (data != nullptr && data->modal) {
        ::EndDialog(dialog, result);
    } else {
        NoteModeless(dialog, false);
        ::DestroyWindow(dialog);
    }
}

void DestroyDialog(HWND dialog) {
    NoteModeless(dialog, false);
    if (IsWindow(dialog)) {
        ::DestroyWindow(dialog);
    }
}

HWND DialogItem(HWND dialog, int id) {
    WindowData* data = Find(dialog);
    if (data == nullptr) {
        return ::GetDlgItem(dialog, id);
    }
    // A control the layer met stays in its map until it is destroyed.
    auto found = data->items.find(id);
    if (found != data->items.end() && Find(found->second) != nullptr) {
        return found->second;
    }
    HWND item = ::GetDlgItem(dialog, id);
    if (item != nullptr) {
        // The dialog's own controls pass through the layer, which so learns of their end and of
        // every change of an edit's text.
        Subclass(item);
        data = Find(dialog);
        data->items[id] = item;
    }
    return item;
}

} // namespace detail
