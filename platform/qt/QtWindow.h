// Windows on Qt: a handle is an object of the backend, a dialog or one of its controls.
#pragma once

#include "platform/detail/Backend.h"

#include <memory>
#include <vector>

// A window: a dialog or one of its controls.
struct HWND__ {
    HWND__();
    virtual ~HWND__();
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;
    // Whether the window still exists (on the window system's thread only).
    static bool IsLive(HWND window);
    // The window's own handling of a message, after the framework object's message map.
    virtual LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual CString GetText() const = 0;
    virtual void SetText(const CString& text) = 0;
    virtual void Focus() = 0;
    // A control's dialog, or a dialog's owner.
    virtual HWND Parent() const = 0;

    int m_id = 0;
    CWnd* m_pWnd = nullptr;             // the framework object that sees messages first
    std::unique_ptr<CWnd> m_pTemporary; // the wrapper FromHandle made, if any
};

struct HMENU__ {
    struct Item {
        UINT flags;
        UINT id;
        CString text;
    };
    std::vector<Item> items;
};

namespace qt_backend {

// A dialog window made from a template, with its controls.
class DialogWindow : public HWND__ {
public:
    // Shows the window (centred over the owner, or on the screen) and runs until End.
    virtual int RunModal() = 0;
    virtual void ShowModeless() = 0;
    virtual void End(int result) = 0;
    virtual HWND Item(int id) const = 0;
    virtual void SetTimer(UINT_PTR id, UINT milliseconds) = 0;
    virtual bool KillTimer(UINT_PTR id) = 0;
    virtual HMENU SystemMenu() = 0;
    virtual bool IsMinimized() const = 0;
    virtual RECT ClientRect() const = 0;
    virtual RECT WindowRect() const = 0;
    virtual void MoveTo(int x, int y) = 0;
};

// A new dialog window with its controls, not yet shown; null without a Qt application.
std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner);

void EraseBackground(HWND window, HDC dc);
// Carries out the window menu's standard commands (move, size, close...).
void SystemCommand(HWND window, UINT command);

} // namespace qt_backend
