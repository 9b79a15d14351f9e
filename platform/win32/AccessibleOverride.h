// What screen readers (MSAA, and UI Automation through its MSAA bridge) are told of a control:
// the system's own accessible object, with the answers the system cannot know. A control
// without a label gets a name that nothing shows; the log, a window class of ours, says that it
// is a read-only text and gives its text.
#pragma once

#include "platform/CString.h"

#include <windows.h>

#include <functional>
#include <string>

namespace win32_backend {

struct AccessibleAnswers {
    std::wstring name; // empty: the system's
    LONG role = 0;     // 0: the system's
    DWORD addedState = 0;
    std::function<std::wstring()> value; // empty: the system's
    // False once what the answers read is gone; every call then says the object is
    // disconnected. Empty: always there.
    std::function<bool()> connected;
};

// WM_GETOBJECT's answer for the window's client area with these answers; 0 for any other object
// (the caller then lets the system answer).
LRESULT AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam,
                        const AccessibleAnswers& answers);

// Names a dialog's control for screen readers, nothing visible changing. The log keeps its name
// to answer itself; any other control is subclassed to answer with it.
void NameForScreenReaders(HWND control, const CString& name, bool answersItself);
// The name given, or empty.
std::wstring ScreenReaderName(HWND control);
// The control that answers itself is gone.
void ForgetScreenReaderName(HWND control);

} // namespace win32_backend
