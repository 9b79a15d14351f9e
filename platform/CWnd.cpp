#include "platform/CWnd.h"

#include "platform/CWinApp.h"
#include "platform/Controls.h"
#include "platform/detail/Backend.h"

#include <new>

namespace {
detail::DialogWindow* AsDialog(HWND window) {
    return dynamic_cast<detail::DialogWindow*>(window);
}
} // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
    if (m_hWnd != nullptr && m_hWnd->m_pWnd == this) {
        m_hWnd->m_pWnd = nullptr;
    }
    delete m_systemMenu;
}

CWnd* CWnd::FromHandle(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    if (window->m_pWnd != nullptr) {
        return window->m_pWnd;
    }
    if (!window->m_pTemporary) {
        window->m_pTemporary = std::make_unique<CWnd>();
        window->m_pTemporary->m_hWnd = window;
    }
    return window->m_pTemporary.get();
}

LRESULT AfxSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return 0;
    }
    // Running out of memory ends the handling of this message, not the program.
    try {
        if (window->m_pWnd != nullptr) {
            return window->m_pWnd->WindowProc(message, wParam, lParam);
        }
        return window->DefProc(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(_T("Out of memory."), MB_ICONHAND | MB_OK);
        return 0;
    }
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxSendMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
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
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    const UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    return Dispatch(message, code, id, wParam, lParam, result) ? TRUE : FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hWnd != nullptr ? m_hWnd->DefProc(message, wParam, lParam) : 0;
}

LRESULT CWnd::Default() {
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
    auto* dialog = AsDialog(m_hWnd);
    return dialog != nullptr ? FromHandle(dialog->Item(id)) : nullptr;
}

int CWnd::GetDlgCtrlID() const {
    return m_hWnd != nullptr ? m_hWnd->m_id : 0;
}

void CWnd::SetWindowText(const CString& text) {
    if (m_hWnd != nullptr) {
        m_hWnd->SetText(text);
    }
}

void CWnd::GetWindowText(CString& text) const {
    text = m_hWnd != nullptr ? m_hWnd->GetText() : CString();
}

CString CWnd::GetWindowText() const {
    CString text;
    GetWindowText(text);
    return text;
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (m_hWnd != nullptr) {
        m_hWnd->Focus();
    }
    return previous;
}

CWnd* CWnd::GetFocus() {
    return FromHandle(detail::FocusedWindow());
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT milliseconds, void*) {
    auto* dialog = AsDialog(m_hWnd);
    if (dialog == nullptr) {
        return 0;
    }
    dialog->SetTimer(id, milliseconds);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    auto* dialog = AsDialog(m_hWnd);
    return dialog != nullptr && dialog->KillTimer(id) ? TRUE : FALSE;
}

CMenu* CWnd::GetSystemMenu(BOOL) {
    auto* dialog = AsDialog(m_hWnd);
    if (dialog == nullptr) {
        return nullptr;
    }
    if (m_systemMenu == nullptr) {
        m_systemMenu = new CMenu;
    }
    m_systemMenu->m_hMenu = dialog->SystemMenu();
    return m_systemMenu->m_hMenu != nullptr ? m_systemMenu : nullptr;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::IsIconic() const {
    auto* dialog = AsDialog(m_hWnd);
    return dialog != nullptr && dialog->IsMinimized() ? TRUE : FALSE;
}

void CWnd::GetClientRect(LPRECT rect) const {
    auto* dialog = AsDialog(m_hWnd);
    *rect = dialog != nullptr ? dialog->ClientRect() : RECT{0, 0, 0, 0};
}

void CListBox::GetText(int index, CString& text) {
    const auto length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0) {
        text.Empty();
        return;
    }
    std::basic_string<TCHAR> buffer(static_cast<size_t>(length) + 1, 0);
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = CString(buffer.c_str());
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
    if (m_hMenu == nullptr) {
        return FALSE;
    }
    m_hMenu->items.push_back({flags, static_cast<UINT>(id), CString(text)});
    return TRUE;
}
