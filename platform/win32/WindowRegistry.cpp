// Each window of the system's that the layer meets, and the routing of its messages.
#include "platform/win32/WindowRegistry.h"

#include "platform/detail/Backend.h"
#include "platform/win32/LogWindow.h"

#include <commctrl.h>

#include <algorithm>

namespace win32_backend {

std::unordered_map<HWND, WindowData>& Windows() {
    static std::unordered_map<HWND, WindowData> windows;
    return windows;
}

WindowData* Find(HWND window) {
    auto found = Windows().find(window);
    return found != Windows().end() ? &found->second : nullptr;
}

LRESULT CALLBACK FrameworkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT_PTR kSubclassId = 0x504B46;

LRESULT CALLBACK ChainedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR) {
    WindowData* data = Find(window);
    if (data == nullptr) {
        return DefSubclassProc(window, message, wParam, lParam);
    }
    ++data->depth;
    const LRESULT result = FrameworkProc(window, message, wParam, lParam);
    // The window may be gone from the list (WM_NCDESTROY).
    if (WindowData* still = Find(window)) {
        --still->depth;
    }
    return result;
}

// The window's own processing: the procedure the layer put itself before.
LRESULT Next(const WindowData& data, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (data.chained) {
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return CallWindowProcW(data.super, window, message, wParam, lParam);
}

bool OwnedByThisThread(HWND window) {
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// Routes the window's messages through FrameworkProc from now on.
WindowData& Subclass(HWND window) {
    WindowData& data = Windows()[window];
    if (!data.Routed() && OwnedByThisThread(window)) {
        data.root = GetAncestor(window, GA_ROOT);
        wchar_t name[8] = L"";
        data.edit = GetClassNameW(window, name, 8) > 0 && lstrcmpiW(name, L"Edit") == 0;
        // The system's controls are subclassed the way comctl32 6 asks for; the layer's own log
        // is not one of them, and its procedure is replaced outright: under Wine each message
        // through a comctl32 subclass costs a look-up in the server, and the log gets two for
        // every line displayed.
        if ((GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0 && !IsLogWindow(window)) {
            data.chained = SetWindowSubclass(window, ChainedProc, kSubclassId, 0) != FALSE;
        } else {
            data.super = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkProc)));
        }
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
    if (data.chained) {
        RemoveWindowSubclass(window, ChainedProc, kSubclassId);
    } else if (data.super != nullptr) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(data.super));
    }
    Windows().erase(found);
}

LRESULT CALLBACK FrameworkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* data = Find(window);
    if (data == nullptr || !data->Routed()) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        const WindowData last = *data;
        Forget(window);
        return Next(last, window, message, wParam, lParam);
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
    return Next(*data, window, message, wParam, lParam);
}

// Whether the layer learns of every change of the control's text: an edit control whose
// parent's messages pass through FrameworkProc.
bool TextTracked(HWND window, const WindowData& data) {
    if (!data.edit) {
        return false;
    }
    const WindowData* parent = Find(GetParent(window));
    return parent != nullptr && parent->Routed();
}

} // namespace win32_backend

using namespace win32_backend;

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
    // A chained subclass's next procedure can be called only while the subclass runs.
    if (data != nullptr && (data->super != nullptr || (data->chained && data->depth > 0))) {
        return Next(*data, window, message, wParam, lParam);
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

} // namespace detail
