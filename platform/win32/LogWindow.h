// The read-only, non-wrapping multi-line edit control as a window class of the layer's own. It
// answers the edit control's messages the framework uses, draws only the lines in view and
// takes an extended text at the cost of what was added, so the log stays fast at any length.
#pragma once

#include "platform/CString.h"
#include "platform/WinUser.h"

struct IRawElementProviderSimple;

namespace win32_backend {

// Registers the class once; returns its name.
const wchar_t* RegisterLogWindowClass();

bool IsLogWindow(HWND window);

// The log's UI Automation element (a new reference), as the window hands it to the system; null
// for any other window.
IRawElementProviderSimple* LogAutomationElement(HWND window);

// The text of a log window without a copy of its characters; false for any other window.
bool GetLogText(HWND window, CString& text);
// Gives a log window its text, shared and extended in place; false for any other window.
bool SetLogText(HWND window, const CString& text);

} // namespace win32_backend
