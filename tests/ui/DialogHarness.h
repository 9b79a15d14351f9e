// Drives the real dialogs as a user does, on either window backend: runs a dialog modally with a
// script, presses keys and clicks controls, answers message boxes. Each backend's file
// implements it (qt/QtHarness.cpp, win32/Win32Harness.cpp); the tests themselves are shared.
#pragma once

#include "platform/CString.h"
#include "platform/CWnd.h"
#include "platform/WinUser.h"

#include <functional>
#include <string>
#include <vector>

class CDialog;
class CWnd;

namespace ui_test {

// The process set up as the program's entry point sets it up (the window system, the socket
// interface, the application's name), for the test and benchmark programs' main.
class Application {
public:
    explicit Application(char* programName);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    struct Impl;
    Impl* m_impl;
};

// Processes events for the given time.
void Pump(int milliseconds);
// Processes events until done() holds or the time runs out; returns done().
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000);

// Runs the event loop as the program does (sleeping between events) until done() holds; done is
// checked every 100 ms.
void RunEventLoopUntil(const std::function<bool()>& done);

// Runs dialog.DoModal(); script runs once the window is up. If the dialog is still open when the
// script returns, it is cancelled. Returns DoModal's result.
int RunModal(CDialog& dialog, const std::function<void()>& script);
// Runs action after the given time, from the event loop that runs then (a modal one included).
void Later(int milliseconds, std::function<void()> action);

enum class Key {
    Tab,
    Return,
    Escape,
    F1,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    F10,
    Apps, // the Menu key
    F3,
    F5,
    Add,      // the keypad's +
    Subtract, // the keypad's -
};
struct Held {
    bool shift = false;
    bool control = false;
};
// A key press and release, where the keyboard focus is, with Shift or Ctrl held if asked.
void PressKey(Key key, Held held = {});
// A letter's key ('A' to 'Z'), with Shift or Ctrl held if asked: a shortcut.
void PressLetter(char letter, Held held = {});
// The mouse wheel turned over a control by delta (120 a notch; positive: away from the user,
// or sideways to the right).
void TurnWheel(CWnd& control, int delta, bool sideways = false);
// Characters typed where the keyboard focus is.
void TypeText(const std::string& text);
// A click on a control (a button is pressed; any other control takes the focus).
void Click(CWnd& dialog, int id);
// A click on a list box's item.
void ClickListItem(CWnd& dialog, int id, int index);
// Replaces a field's text as the user would: select all, delete, type.
void Type(CWnd& dialog, int id, const std::string& text);
// Types a dotted address into an IP address control, from its first field.
void TypeAddress(CWnd& dialog, int id, const std::string& dotted);
// Once the system's save dialog is open (within the time given), chooses a file in it as a
// user does: the kind of file (from 1), then its full path (UTF-8), then Save.
void ChooseInSaveDialog(const std::string& path, int kind, const char* title = "Save Log As",
                        int withinMilliseconds = 5000);
// The same for the system's open dialog: the file's full path (UTF-8), then Open.
inline void ChooseInOpenDialog(const std::string& path, const char* title = "Open Log",
                               int withinMilliseconds = 5000) {
    ChooseInSaveDialog(path, 1, title, withinMilliseconds);
}
// The title bar's close box.
void CloseBox(CWnd& window);

bool IsShown(CWnd& window);
// Whether the window takes input (a modal dialog over it disables it).
bool IsEnabled(HWND window);
// The window that takes the keyboard now (a modal dialog over the main window), or null.
HWND ActiveWindow();
// The modal window that came up over owner, once it takes the keyboard (a busy machine may be
// slow to activate it); null when none did within the time.
inline CWnd* ActiveModal(CWnd& owner, int milliseconds = 3000) {
    HWND active = nullptr;
    const bool up =
        PumpUntil([&] { return (active = ActiveWindow()) != nullptr && active != owner.m_hWnd; },
                  milliseconds);
    return up ? CWnd::FromHandle(active) : nullptr;
}
// The window's frame, and the screen's work area, in screen pixels.
RECT FrameRect(HWND window);
RECT WorkArea();
// A window's client area, in screen pixels.
RECT ClientArea(CWnd& window);
// The width in pixels that a control's own text takes in the control's font.
int TextWidth(CWnd& control);
// The system clipboard's text.
CString ClipboardText();
// Counts the clipboard's changes: a long copy is done when it moves.
unsigned long ClipboardChanges();
// The whole lines a scrolled control shows at once (its vertical scroll bar's page).
int LinesInView(CWnd& control);
// A control's vertical scroll bar: its position, and the user dragging its thumb.
int ScrollBarPosition(CWnd& control);
void DragScrollBar(CWnd& control, int position);

struct BoxSeen {
    CString caption;
    CString text;
    UINT icon = 0; // MB_ICONEXCLAMATION, MB_ICONINFORMATION...
    HWND owner = nullptr;
};

// While alive, answers every message box with OK and records it.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;
    const std::vector<BoxSeen>& Seen() const { return m_seen; }

private:
    friend struct BoxWatch;
    std::vector<BoxSeen> m_seen;
    struct Impl;
    Impl* m_impl;
};

} // namespace ui_test
