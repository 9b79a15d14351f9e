// What the framework asks of the window system behind it: the Qt backend and the Win32 backend
// implement these on their own windows; nothing here names a type of either.
#pragma once

#include "platform/CString.h"
#include "platform/CWnd.h"
#include "platform/Resources.h"
#include "platform/WinUser.h"

#include <utility>
#include <vector>

namespace detail {

// The framework object that sees a window's messages first, or null. Attaching an object lets
// its WindowProc see every message sent to the window from then on.
CWnd* AttachedObject(HWND window);
void Attach(HWND window, CWnd* object);
// A wrapper for a window no object is attached to; it lives as long as the window.
CWnd* TemporaryObject(HWND window);

// Delivers a message: to the attached object's WindowProc, else to the window itself.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message for a window, from any thread; it is delivered on the window's thread unless
// the window is gone by then. False when it could not be queued.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window's own handling of a message, after the framework object's message map.
LRESULT DefProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

CString WindowText(HWND window);
void SetWindowText(HWND window, const CString& text);
int ControlId(HWND window);
// A control's dialog (or the control it is part of), a dialog's owner; null for neither.
HWND Parent(HWND window);
void Focus(HWND window);
// The window that has the keyboard focus, or null.
HWND FocusedWindow();

// Dialogs made from templates. The object is attached before the window's first message and
// gets WM_INITDIALOG once its controls exist; it is detached (m_hWnd null) when the window goes.
// A modal dialog runs until EndDialog and returns its result, or -1 when it could not be made.
INT_PTR RunModalDialog(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object);
HWND CreateModelessDialog(const DialogTemplate& dialogTemplate, HWND owner, CWnd* object);
void EndDialog(HWND dialog, int result);
// A modeless dialog the window system did not make from a template of ours (the system's find
// dialog): its keys go through the dialog manager while it lives.
void NoteModeless(HWND dialog, bool living);
void DestroyDialog(HWND dialog);
HWND DialogItem(HWND dialog, int id);

bool SetTimer(HWND window, UINT_PTR id, UINT milliseconds);
bool KillTimer(HWND window, UINT_PTR id);
bool IsMinimized(HWND window);
// A control that takes input or is greyed.
void EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
RECT ClientRect(HWND window);
RECT WindowRect(HWND window);
void MoveWindowTo(HWND window, int x, int y);

// The window menu, null for a window without one.
HMENU SystemMenu(HWND window);
bool AppendMenu(HMENU menu, UINT flags, UINT_PTR id, const CString& text);
int MenuItemCount(HMENU menu);
UINT MenuItemId(HMENU menu, int position); // 0 for a separator
// MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
UINT MenuItemState(HMENU menu, int position);
// The previous state (MF_GRAYED..., MF_CHECKED), or (UINT)-1 when no item has that command.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable);
UINT CheckMenuItem(HMENU menu, UINT id, UINT check);
// A menu of the program's own (a context menu's items), and its end.
HMENU CreatePopupMenu();
void DestroyMenu(HMENU menu);
CString MenuItemText(HMENU menu, int position);

int ShowMessageBox(HWND owner, const CString& text, const CString& caption, UINT type);

// The system's save dialog: the kinds of file (name, patterns such as "*.txt"), the one picked
// first (from 1), the extension a name without one gets, whether an existing file is to be
// confirmed. False when the user cancelled.
// The system's dialog that asks for a file to open or to save to.
struct FileDialogRequest {
    bool open; // an existing file to open; else a name to save to
    HWND owner;
    CString title;
    std::vector<std::pair<CString, CString>> kinds;
    CString defaultExt;
    CString fileName;
    int kind;
    bool confirmOverwrite;
    CString folder; // where it starts; empty: where the system would
};
bool RunFileDialog(const FileDialogRequest& request, CString& path, int& kind);

HICON LoadIconFromData(const BYTE* data, std::size_t size);

// Painting, valid only while the window handles WM_PAINT.
HDC BeginPaint(HWND window);
void EndPaint(HWND window, HDC dc);
void DrawIcon(HDC dc, int x, int y, HICON icon);

} // namespace detail
