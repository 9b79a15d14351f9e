// CWnd: a framework object attached to a window; its message map sees the window's messages.
#pragma once

#include "platform/CCmdTarget.h"
#include "platform/CString.h"
#include "platform/WinUser.h"

class CMenu;

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The framework object of a window: the attached one, or a temporary wrapper.
    static CWnd* FromHandle(HWND window);

    // Attaches this object to a window, so that its WindowProc sees the window's messages.
    BOOL SubclassWindow(HWND window);
    HWND UnsubclassWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // The route of every message: the message map, then DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Sees a message from the input queue before its window does; TRUE when it was handled
    // here and the window must not see it.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    void SetWindowText(const CString& text);
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();

    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, void* timerProc);
    BOOL KillTimer(UINT_PTR id);
    CMenu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    BOOL IsIconic() const;
    // TRUE when the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void GetClientRect(LPRECT rect) const;
    // The window's place on the screen, its frame included.
    void GetWindowRect(LPRECT rect) const;
    // Moves the window's top left corner there, its size as it is.
    void MoveTo(int x, int y);

    HWND m_hWnd = nullptr;

protected:
    // Handles the current message through the message map; false when nothing in it did.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Default processing of the message being handled.
    LRESULT Default();

    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnSysCommand(UINT id, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    friend class CDataExchange;
    friend void DDX_Control(class CDataExchange*, int, CWnd&);
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{};
    CMenu* m_systemMenu = nullptr;
};

// Sends to any window, through its framework object when it has one.
LRESULT AfxSendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Offers an input message to the framework objects of its window and of the windows it is part
// of, up to the dialog, innermost first (the window systems' modal loops call it); TRUE when
// one of them handled it.
BOOL AfxPreTranslateMessage(HWND dialog, MSG* msg);
// Hands a window's message to its framework object (the window procedures of the backends).
LRESULT AfxCallWndProc(CWnd* object, UINT message, WPARAM wParam, LPARAM lParam);
