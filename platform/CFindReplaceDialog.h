// CFindReplaceDialog: the find dialog, modeless beside its owner: the system's own on Windows
// (FindText), on other systems the layer's, with the same fields, keys and messages. Each
// request reaches the owner as the message RegisterWindowMessage(FINDMSGSTRING) gives, its
// lParam naming the dialog (GetNotifier). Only the find dialog is offered, not replace.
#pragma once

#include "platform/CDialog.h"

#ifdef _WIN32
#include <commdlg.h>
#else
inline constexpr DWORD FR_DOWN = 0x00000001;
inline constexpr DWORD FR_WHOLEWORD = 0x00000002;
inline constexpr DWORD FR_MATCHCASE = 0x00000004;
inline constexpr DWORD FR_FINDNEXT = 0x00000008;
inline constexpr DWORD FR_DIALOGTERM = 0x00000040;
inline constexpr TCHAR FINDMSGSTRING[] = _T("commdlg_FindReplace");

struct FINDREPLACE {
    DWORD lStructSize;
    HWND hwndOwner;
    DWORD Flags;
    LPTSTR lpstrFindWhat;
    WORD wFindWhatLen;
    LPARAM lCustData;
};

// A message number of its own for a name, the same for every caller of the process.
UINT RegisterWindowMessage(LPCTSTR name);
#endif

// The controls of the find dialog, as the system numbers them.
inline constexpr int FIND_WHAT_ID = 0x0480;
inline constexpr int FIND_WHOLE_WORD_ID = 0x0410;
inline constexpr int FIND_MATCH_CASE_ID = 0x0411;
inline constexpr int FIND_UP_ID = 0x0420;
inline constexpr int FIND_DOWN_ID = 0x0421;

class CFindReplaceDialog : public CDialog {
public:
    CFindReplaceDialog();
    ~CFindReplaceDialog() override;

    // Shows the dialog with findWhat and the flags (FR_DOWN, FR_MATCHCASE, FR_WHOLEWORD).
    // findDialogOnly must be TRUE.
    BOOL Create(BOOL findDialogOnly, LPCTSTR findWhat, LPCTSTR replaceWith = nullptr,
                DWORD flags = FR_DOWN, CWnd* parent = nullptr);
    // The dialog a FINDMSGSTRING message comes from (null for one that is gone).
    static CFindReplaceDialog* GetNotifier(LPARAM lParam);

    CString GetFindString() const;
    BOOL SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0 ? TRUE : FALSE; }
    BOOL MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0 ? TRUE : FALSE; }
    BOOL MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) != 0 ? TRUE : FALSE; }
    BOOL FindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0 ? TRUE : FALSE; }
    // The dialog is closing: the owner lets go of it.
    BOOL IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0 ? TRUE : FALSE; }

    FINDREPLACE m_fr{};

#ifndef _WIN32
protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void Notify();
    void EnableFindNext();
#endif

private:
    void SetFindWhat(LPCTSTR findWhat);
    // The window, the system's or the layer's, for m_fr.
    bool Show();

    TCHAR m_findWhat[128] = {};
};
