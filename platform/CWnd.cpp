/*
 * Connects CWnd objects with native windows and forwards their operations to the detail backend.
 * SubclassWindow attaches an object to a handle, FromHandle finds it again, and UnsubclassWindow
 * or the destructor detaches it. A message travels from AfxCallWndProc through WindowProc and
 * OnWndMsg to the message map, and what no handler takes goes on to DefWindowProc. An object
 * without a window is valid: m_hWnd is checked before it reaches the backend.
 */
#include "platform/CWnd.h"

#include "platform/CWinApp.h"
#include "platform/Controls.h"
#include "platform/detail/Backend.h"

#include <new>

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
    // Detaches only if the window still refers to this object, so that another object attached
    // since then keeps its link.
    if (m_hWnd != nullptr && detail::AttachedObject(m_hWnd) == this) {
        detail::Attach(m_hWnd, nullptr);
    }
    delete m_systemMenu;
}

CWnd* CWnd::FromHandle(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    // An attached object comes first because it carries the program's own handlers; other windows
    // get an object from TemporaryObject.
    if (CWnd* attached = detail::AttachedObject(window)) {
        return attached;
    }
    return detail::TemporaryObject(window);
}

BOOL CWnd::SubclassWindow(HWND window) {
    // An object serves one window at a time and must be detached before it can take another.
    if (window == nullptr || m_hWnd != nullptr) {
        return FALSE;
    }
    m_hWnd = window;
    detail::Attach(window, this);
    return TRUE;
}

HWND CWnd::UnsubclassWindow() {
    HWND window = m_hWnd;
    if (window != nullptr && detail::AttachedObject(window) == this) {
        detail::Attach(window, nullptr);
    }
    m_hWnd = nullptr;
    return window;
}

LRESULT AfxSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window != nullptr ? detail::Send(window, message, wParam, lParam) : 0;
}

LRESULT AfxCallWndProc(CWnd* object, UINT message, WPARAM wParam, LPARAM lParam) {
    // Running out of memory ends the handling of this message, not the program.
    try {
        return object->WindowProc(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(_T("Out of memory."), MB_ICONHAND | MB_OK);
        return 0;
    }
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL AfxPreTranslateMessage(HWND dialog, MSG* msg) {
    // Asks the message's own window first, then its parents, and stops at the first object that
    // consumes the message.
    for (HWND window = msg->hwnd; window != nullptr; window = detail::Parent(window)) {
        CWnd* object = detail::AttachedObject(window);
        if (object != nullptr && object->PreTranslateMessage(msg)) {
            return TRUE;
        }
        // A dialog's parent is its owner, which has its own input.
        if (window == dialog) {
            return FALSE;
        }
    }
    // Reached when the walk ended without meeting the dialog, which then still gets its turn.
    CWnd* object = dialog != nullptr ? detail::AttachedObject(dialog) : nullptr;
    return object != nullptr && object->PreTranslateMessage(msg) ? TRUE : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxSendMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler may send another message to the same window and so re-enter this method. Restoring
    // the outer message lets a later call to Default pass on the right one.
    const CurrentMessage saved = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = DefWindowProc(message, wParam, lParam);
    }
    m_current = saved;
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // WM_COMMAND packs the notification code into the high word and the control's id into the low
    // one: 0x00010064 means code 1 from id 100.
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    const UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    return Dispatch(message, code, id, wParam, lParam, result) ? TRUE : FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hWnd != nullptr ? detail::DefProc(m_hWnd, message, wParam, lParam) : 0;
}

LRESULT CWnd::Default() {
    // Uses the message saved by WindowProc, so it is meant to be called from within a handler.
    // Changes a handler makes to its own arguments have no effect here.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

void CWnd::OnPaint() {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

CWnd* CWnd::GetDlgItem(int id) const {
    return m_hWnd != nullptr ? FromHandle(detail::DialogItem(m_hWnd, id)) : nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd != nullptr ? detail::ControlId(m_hWnd) : 0;
}

CWnd* CWnd::GetParent() const {
    return m_hWnd != nullptr ? FromHandle(detail::Parent(m_hWnd)) : nullptr;
}

void CWnd::SetWindowText(const CString& text) {
    if (m_hWnd != nullptr) {
        detail::SetWindowText(m_hWnd, text);
    }
}

void CWnd::GetWindowText(CString& text) const {
    text = m_hWnd != nullptr ? detail::WindowText(m_hWnd) : CString();
}

CString CWnd::GetWindowText() const {
    CString text;
    GetWindowText(text);
    return text;
}

CWnd* CWnd::SetFocus() {
    // Read before the focus moves, since afterwards it would name this window.
    CWnd* previous = GetFocus();
    if (m_hWnd != nullptr) {
        detail::Focus(m_hWnd);
    }
    return previous;
}

CWnd* CWnd::GetFocus() {
    return FromHandle(detail::FocusedWindow());
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT milliseconds, void*) {
    // Success returns the id itself, so a timer with id 0 could not be told from a failure.
    return m_hWnd != nullptr && detail::SetTimer(m_hWnd, id, milliseconds) ? id : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return m_hWnd != nullptr && detail::KillTimer(m_hWnd, id) ? TRUE : FALSE;
}

CMenu* CWnd::GetSystemMenu(BOOL) {
    HMENU menu = m_hWnd != nullptr ? detail::SystemMenu(m_hWnd) : nullptr;
    if (menu == nullptr) {
        return nullptr;
    }
    // The wrapper is created on first use and reused, with its handle refreshed on each call. It
    // belongs to this object, so callers must not delete it or keep it longer.
    if (m_systemMenu == nullptr) {
        m_systemMenu = new CMenu;
    }
    m_systemMenu->m_hMenu = menu;
    return m_systemMenu;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    // The message's result is the previous icon, which is handed back to the caller.
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::IsIconic() const {
    return m_hWnd != nullptr && detail::IsMinimized(m_hWnd) ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (m_hWnd == nullptr) {
        return FALSE;
    }
    // Must be read before the change, because the result reports the earlier state: TRUE if the
    // window was disabled.
    const bool wasDisabled = !detail::IsWindowEnabled(m_hWnd);
    detail::EnableWindow(m_hWnd, enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd != nullptr && detail::IsWindowEnabled(m_hWnd) ? TRUE : FALSE;
}

void CWnd::GetClientRect(LPRECT rect) const {
    *rect = m_hWnd != nullptr ? detail::ClientRect(m_hWnd) : RECT{0, 0, 0, 0};
}

void CWnd::GetWindowRect(LPRECT rect) const {
    *rect = m_hWnd != nullptr ? detail::WindowRect(m_hWnd) : RECT{0, 0, 0, 0};
}

void CWnd::MoveTo(int x, int y) {
    if (m_hWnd != nullptr) {
        detail::MoveWindowTo(m_hWnd, x, y);
    }
}
