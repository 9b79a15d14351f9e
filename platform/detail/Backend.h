// What the framework asks of the window system behind it. The Qt backend implements these;
// nothing here names a Qt type.
#pragma once

#include "platform/CString.h"
#include "platform/CWnd.h"
#include "platform/Resources.h"
#include "platform/WinUser.h"

#include <functional>
#include <memory>
#include <vector>

// A window: a dialog or one of its controls.
struct HWND__ {
    virtual ~HWND__() = default;
    // The window's own handling of a message, after the framework object's message map.
    virtual LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual CString GetText() const = 0;
    virtual void SetText(const CString& text) = 0;
    virtual void Focus() = 0;
    virtual bool HasFocus() const = 0;
    virtual HWND Parent() const = 0;

    int m_id = 0;
    CWnd* m_pWnd = nullptr;             // the framework object that sees messages first
    std::unique_ptr<CWnd> m_pTemporary; // the wrapper GetDlgItem made, if any
};

struct HMENU__ {
    struct Item {
        UINT flags;
        UINT id;
        CString text;
    };
    std::vector<Item> items;
};

namespace detail {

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
};

std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner);

int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type);

HICON LoadIconFromData(const BYTE* data, std::size_t size);

// Painting, valid only while the window handles WM_PAINT.
HDC BeginPaint(HWND window);
void EndPaint(HWND window, HDC dc);
void DrawIcon(HDC dc, int x, int y, HICON icon);
void EraseBackground(HWND window, HDC dc);

// The window that has the keyboard focus, or null.
HWND FocusedWindow();

// Carries out the window menu's standard commands (move, size, close...).
void SystemCommand(HWND window, UINT command);

} // namespace detail
