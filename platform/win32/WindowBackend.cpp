// The framework's window operations on the system's own windows (user32): dialogs from
// templates run by the system's dialog functions, controls of the system's classes, and the
// window procedure that hands each window's messages to its framework object.
#include "platform/detail/AccessibleNames.h"
#include "platform/detail/Backend.h"
#include "platform/win32/AccessibleOverride.h"
#include "platform/win32/DialogTemplateEx.h"
#include "platform/win32/LogWindow.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// What the layer keeps about a window it has met.
struct WindowData {
    CWnd* object = nullptr;
    WNDPROC super = nullptr; // the window's own procedure, when the layer subclassed it
    HWND root = nullptr;     // the top-level window it belongs to
    bool modal = false;
    const DialogTemplate* dialogTemplate = nullptr;
    // A dialog's controls by identifier: looking one up through the system lists the dialog's
    // children each time, and a dialog exchanges its fields with them after every message.
    std::unordered_map<int, HWND> items;
    // An edit control's text as last read or written, while it is known not to have changed
    // since (the control tells its parent of every change): a dialog compares its fields with
    // their controls after every message, and each read is two messages to the control.
    bool edit = false;
    bool textKnown = false;
    CString text;
};

std::unordered_map<HWND, WindowData>& Windows() {
    static std::unordered_map<HWND, WindowData> windows;
    return windows;
}

WindowData* Find(HWND window) {
    auto found = Windows().find(window);
    return found != Windows().end() ? &found->second : nullptr;
}

LRESULT CALLBACK FrameworkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool OwnedByThisThread(HWND window) {
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// Routes the window's messages through FrameworkProc from now on.
WindowData& Subclass(HWND window) {
    WindowData& data = Windows()[window];
    if (data.super == nullptr && OwnedByThisThread(window)) {
        data.root = GetAncestor(window, GA_ROOT);
        wchar_t name[8] = L"";
        data.edit = GetClassNameW(window, name, 8) > 0 && lstrcmpiW(name, L"Edit") == 0;
        data.super = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkProc)));
    }
    return data;
}

void Forget(HWND window) {
    auto found = Windows().find(window);
    if (found == Windows().end()) {
        return;
    }
    WindowData& data = found->second;
    if (data.object != nullptr && data.object->m_hWnd == window) {
        data.object->m_hWnd = nullptr;
    }
    if (data.super != nullptr) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(data.super));
    }
    Windows().erase(found);
}

LRESULT CALLBACK FrameworkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* data = Find(window);
    if (data == nullptr || data->super == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        const WNDPROC super = data->super;
        Forget(window);
        return CallWindowProcW(super, window, message, wParam, lParam);
    }
    if (message == WM_COMMAND && lParam != 0 &&
        (HIWORD(wParam) == EN_UPDATE || HIWORD(wParam) == EN_CHANGE)) {
        if (WindowData* control = Find(reinterpret_cast<HWND>(lParam))) {
            control->textKnown = false;
        }
    }
    if (data->object != nullptr) {
        return AfxCallWndProc(data->object, message, wParam, lParam);
    }
    return CallWindowProcW(data->super, window, message, wParam, lParam);
}

// Whether the layer learns of every change of the control's text: an edit control whose
// parent's messages pass through FrameworkProc.
bool TextTracked(HWND window, const WindowData& data) {
    if (!data.edit) {
        return false;
    }
    const WindowData* parent = Find(GetParent(window));
    return parent != nullptr && parent->super != nullptr;
}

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

const wchar_t* OwnClass(const DialogItemTemplate& item) {
    return CompareStringOrdinal(item.windowClass, -1, L"Edit", -1, TRUE) == CSTR_EQUAL &&
                   (item.style & ES_MULTILINE) != 0 && (item.style & ES_READONLY) != 0
               ? win32_backend::RegisterLogWindowClass()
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
                                                OwnClass(layout.items[i]) != nullptr);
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

struct PaintState {
    HWND window;
    PAINTSTRUCT paint;
};
std::vector<PaintState>& Paints() {
    static std::vector<PaintState> paints;
    return paints;
}

} // namespace

namespace detail {

CWnd* AttachedObject(HWND window) {
    const WindowData* data = Find(window);
    return data != nullptr ? data->object : nullptr;
}

void Attach(HWND window, CWnd* object) {
    if (object == nullptr) {
        if (WindowData* data = Find(window)) {
            data->object = nullptr;
        }
        return;
    }
    // Only a window of this thread: the layer learns of its end (WM_NCDESTROY) and forgets the
    // object with it, so that a handle value used again never reaches it.
    if (OwnedByThisThread(window)) {
        Subclass(window).object = object;
    }
}

CWnd* TemporaryObject(HWND window) {
    // A wrapper that holds nothing but the handle: looked at, a window is not subclassed, and a
    // wrapper of a window that is gone is dropped before the list grows.
    static std::unordered_map<HWND, std::unique_ptr<CWnd>> temporaries;
    if (temporaries.size() >= 64) {
        std::erase_if(temporaries, [](const auto& entry) { return !IsWindow(entry.first); });
    }
    std::unique_ptr<CWnd>& wrapper = temporaries[window];
    if (!wrapper) {
        wrapper = std::make_unique<CWnd>();
        wrapper->m_hWnd = window;
    }
    return wrapper.get();
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(window, message, wParam, lParam);
}

LRESULT DefProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowData* data = Find(window);
    if (data != nullptr && data->super != nullptr) {
        return CallWindowProcW(data->super, window, message, wParam, lParam);
    }
    return ::SendMessageW(window, message, wParam, lParam);
}

CString WindowText(HWND window) {
    CString text;
    if (win32_backend::GetLogText(window, text)) {
        return text;
    }
    WindowData* data = Find(window);
    if (data != nullptr && data->textKnown) {
        return data->text;
    }
    const int length = GetWindowTextLengthW(window);
    if (length > 0) {
        std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
        const int read = GetWindowTextW(window, buffer.data(), length + 1);
        text = CString(buffer.c_str(), std::max(read, 0));
    }
    if (data != nullptr && TextTracked(window, *data)) {
        data->text = text;
        data->textKnown = true;
    }
    return text;
}

void SetWindowText(HWND window, const CString& text) {
    if (win32_backend::SetLogText(window, text)) {
        return;
    }
    ::SetWindowTextW(window, text.GetString());
    // The control may keep less than it was given (a single line ends at a line break): the
    // next read asks it.
    if (WindowData* data = Find(window)) {
        data->textKnown = false;
    }
}

HWND Parent(HWND window) {
    return ::GetParent(window);
}

int ControlId(HWND window) {
    return GetDlgCtrlID(window);
}

void Focus(HWND window) {
    HWND parent = GetParent(window);
    const bool dialogChild =
        (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0 && parent != nullptr;
    if (dialogChild) {
        // As the dialog manager moves the focus: the default button follows.
        ::SendMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
    } else {
        ::SetFocus(window);
    }
}

HWND FocusedWindow() {
    return ::GetFocus();
}

INT_PTR RunModalDialog(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object) {
    const std::vector<DWORD> bytes = win32_backend::BuildDialogTemplateEx(dialogTemplate, OwnClass);
    DialogStart start{object, &dialogTemplate, owner, true};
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
    }
    return dialog;
}

void EndDialog(HWND dialog, int result) {
    const WindowData* data = Find(dialog);
    if (data != nullptr && data->modal) {
        ::EndDialog(dialog, result);
    } else {
        ::DestroyWindow(dialog);
    }
}

void DestroyDialog(HWND dialog) {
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
        data->items[id] = item;
    }
    return item;
}

bool SetTimer(HWND window, UINT_PTR id, UINT milliseconds) {
    return ::SetTimer(window, id, milliseconds, nullptr) != 0;
}

bool KillTimer(HWND window, UINT_PTR id) {
    return ::KillTimer(window, id) != FALSE;
}

bool IsMinimized(HWND window) {
    return ::IsIconic(window) != FALSE;
}

RECT ClientRect(HWND window) {
    RECT rect{0, 0, 0, 0};
    ::GetClientRect(window, &rect);
    return rect;
}

HMENU SystemMenu(HWND window) {
    return ::GetSystemMenu(window, FALSE);
}

bool AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const CString& text) {
    return ::AppendMenuW(menu, flags, id,
                         (flags & MF_SEPARATOR) != 0 ? nullptr : text.GetString()) != FALSE;
}

int MenuItemCount(HMENU menu) {
    return std::max(0, ::GetMenuItemCount(menu));
}

UINT MenuItemId(HMENU menu, int position) {
    const UINT id = ::GetMenuItemID(menu, position);
    return id == static_cast<UINT>(-1) ? 0 : id;
}

UINT MenuItemState(HMENU menu, int position) {
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return state == static_cast<UINT>(-1) ? 0 : (state & MF_SEPARATOR);
}

CString MenuItemText(HMENU menu, int position) {
    const int length =
        ::GetMenuStringW(menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
    if (length <= 0) {
        return CString();
    }
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    ::GetMenuStringW(menu, static_cast<UINT>(position), buffer.data(), length + 1, MF_BYPOSITION);
    return CString(buffer.c_str());
}

int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
    return ::MessageBoxW(owner, text.GetString(), caption.GetString(), type);
}

HICON LoadIconFromData(const BYTE* data, std::size_t size) {
    // An .ico file: a directory of images; the one of the system's icon size, else the largest.
    if (size < 6 || data[2] != 1 || data[3] != 0) {
        return nullptr;
    }
    const int count = data[4] | data[5] << 8;
    const int wanted = GetSystemMetrics(SM_CXICON);
    int best = -1;
    int bestWidth = 0;
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<int>(size); ++i) {
        const BYTE* entry = data + 6 + 16 * i;
        const int width = entry[0] == 0 ? 256 : entry[0];
        if (best < 0 || width == wanted || (bestWidth != wanted && width > bestWidth)) {
            best = i;
            bestWidth = width;
        }
    }
    if (best < 0) {
        return nullptr;
    }
    const BYTE* entry = data + 6 + 16 * best;
    const DWORD bytes =
        entry[8] | entry[9] << 8 | entry[10] << 16 | static_cast<DWORD>(entry[11]) << 24;
    const DWORD offset =
        entry[12] | entry[13] << 8 | entry[14] << 16 | static_cast<DWORD>(entry[15]) << 24;
    if (offset > size || bytes > size - offset) {
        return nullptr;
    }
    return CreateIconFromResourceEx(const_cast<BYTE*>(data + offset), bytes, TRUE, 0x00030000,
                                    bestWidth, bestWidth, LR_DEFAULTCOLOR);
}

HDC BeginPaint(HWND window) {
    Paints().push_back({window, {}});
    HDC dc = ::BeginPaint(window, &Paints().back().paint);
    if (dc == nullptr) {
        Paints().pop_back();
    }
    return dc;
}

void EndPaint(HWND window, HDC dc) {
    auto& paints = Paints();
    for (auto it = paints.rbegin(); it != paints.rend(); ++it) {
        if (it->window == window && it->paint.hdc == dc) {
            ::EndPaint(window, &it->paint);
            paints.erase(std::next(it).base());
            return;
        }
    }
}

void DrawIcon(HDC dc, int x, int y, HICON icon) {
    ::DrawIcon(dc, x, y, icon);
}

} // namespace detail
