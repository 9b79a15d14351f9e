// Resources: dialog templates, the string table and icons, kept as data by the program and
// found by identifier, as the executable's resources are on the desktop platform.
#pragma once

#include "platform/WinUser.h"

#include <cstddef>

// One control of a dialog template. Positions and sizes are in dialog units.
struct DialogItemTemplate {
    int id;
    const TCHAR* windowClass; // "Button", "Static", "Edit", "ListBox" or "SysIPAddress32"
    const TCHAR* text;        // caption, or for an SS_ICON static the icon's identifier as "#128"
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

// What a screen reader calls a control that has no label before it; nothing visible.
struct AccessibleName {
    int id;
    const TCHAR* name;
};

struct DialogTemplate {
    const TCHAR* caption;
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
    const TCHAR* fontName;
    WORD pointSize;
    const DialogItemTemplate* items;
    int itemCount;
    const AccessibleName* accessibleNames = nullptr;
    int accessibleNameCount = 0;
    // The read-only multi-line edits that the layer draws with a control of its own, which
    // stays fast however long its text grows (the log).
    const int* ownEdits = nullptr;
    int ownEditCount = 0;
};

void AfxRegisterDialogTemplate(UINT id, const DialogTemplate* dialogTemplate);
const DialogTemplate* AfxFindDialogTemplate(UINT id);

// The program's title in the string table: its name in captions, for the window system, in
// --help and --version.
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;

void AfxRegisterString(UINT id, const TCHAR* text);
// The string, or null when the table has none with that identifier.
const TCHAR* AfxFindString(UINT id);

// icoData: an icon group in the .ico file format; it must stay valid for the process.
void AfxRegisterIcon(UINT id, const BYTE* icoData, std::size_t size);
// The icon of that identifier, shared by the process and never destroyed; null if none.
HICON AfxLoadIcon(UINT id);
