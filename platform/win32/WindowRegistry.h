// What the layer keeps about the system's windows it has met, and the window procedure that
// hands each one's messages to its framework object: shared by the dialogs and the controls.
#pragma once

#include "platform/CWnd.h"
#include "platform/Resources.h"

#include <windows.h>

#include <memory>
#include <unordered_map>

namespace win32_backend {

// What the layer keeps about a window it has met.
struct WindowData {
    CWnd* object = nullptr;
    WNDPROC super = nullptr; // the window's own procedure, when the layer subclassed it
    // A control (comctl32 6 among them) is subclassed the way those controls ask for
    // (SetWindowSubclass) rather than by replacing its procedure; depth counts the calls of
    // that subclass in progress, within which the next procedure may be called.
    bool chained = false;
    int depth = 0;
    // Whether the window's messages pass through the layer.
    bool Routed() const { return super != nullptr || chained; }
    HWND root = nullptr; // the top-level window it belongs to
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

WindowData* Find(HWND window);
bool OwnedByThisThread(HWND window);
// Routes the window's messages through the layer from now on.
WindowData& Subclass(HWND window);

} // namespace win32_backend
