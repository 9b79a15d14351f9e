// Wrappers of the standard controls and of menus. Each sends its control's messages.
#pragma once

#include "platform/CWnd.h"
#include "platform/CommCtrl.h"
#include "platform/LogLineSource.h"

#include <memory>

class CButton : public CWnd {};
class CStatic : public CWnd {};

class CMenu {
public:
    HMENU m_hMenu = nullptr;
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
    // Items by position (MF_BYPOSITION).
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED as they apply to the item.
    UINT GetMenuState(UINT position, UINT flags) const;
    // An item by its command (MF_BYCOMMAND) made MF_ENABLED or MF_GRAYED; returns its previous
    // state, or (UINT)-1 when there is no such item.
    UINT EnableMenuItem(UINT id, UINT enable);
    // An item by its command (MF_BYCOMMAND) made MF_CHECKED or MF_UNCHECKED; returns its
    // previous state, or (UINT)-1 when there is no such item.
    UINT CheckMenuItem(UINT id, UINT check);
    // A new, empty menu of this object's own; DestroyMenu ends it.
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    int GetMenuString(UINT position, CString& text, UINT flags) const;
};

class CEdit : public CWnd {
public:
    int GetLineCount() { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    void LineScroll(int lines, int chars = 0) {
        SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), static_cast<LPARAM>(lines));
    }
    int GetFirstVisibleLine() { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    // The line of a character (-1: of the selection's start), and a line's first character
    // (-1: the caret's line; -1 for a line past the last).
    int LineFromChar(int index = -1) {
        return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(index)));
    }
    int LineIndex(int line = -1) {
        return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line)));
    }
    void SetSel(int start, int end) {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    }
    void GetSel(int& start, int& end) {
        DWORD from = 0;
        DWORD to = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        start = static_cast<int>(from);
        end = static_cast<int>(to);
    }
    void ScrollCaret() { SendMessage(EM_SCROLLCARET); }
    // The log control's lines from a source, as a virtual list's items.
    void SetLineSource(CLogLineSource* source) {
        SendMessage(EM_SETLINESOURCE, 0, reinterpret_cast<LPARAM>(source));
    }
    void LinesChanged(INT_PTR from) { SendMessage(EM_LINESCHANGED, 0, static_cast<LPARAM>(from)); }
    // Items the log control's context menu shows after its own; choosing one sends WM_COMMAND
    // with its id to the parent.
    void SetContextMenu(const CMenu* menu) {
        SendMessage(EM_SETCONTEXTMENU, 0,
                    reinterpret_cast<LPARAM>(menu != nullptr ? menu->m_hMenu : nullptr));
    }
};

class CListBox : public CWnd {
public:
    int AddString(LPCTSTR text) {
        return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) {
        return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    DWORD_PTR GetItemData(int index) {
        return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(
            SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    void GetText(int index, CString& text);
};

class CIPAddressCtrl : public CWnd {
public:
    // The address in host order (first field in the top byte); returns the non-blank fields.
    int GetAddress(DWORD& address) {
        return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
    }
    void SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
    void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
    BOOL IsBlank() { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }
};
