// The graph control as a window class of the layer's own on the system's windows: GDI paints
// the shared model's picture, input goes on to it, screen readers read a chart through MSAA (and
// UI Automation through its bridge), and its images go to the clipboard and to PNG files (WIC).
#pragma once

#include <windows.h>

namespace win32_backend {

// Registers the class once; returns its name ("PelkoGraph", as templates name it).
const wchar_t* RegisterGraphWindowClass();

} // namespace win32_backend
