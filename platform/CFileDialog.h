// CFileDialog: the system's dialog that asks for a file to open or to save to (GetOpenFileName
// and GetSaveFileName on Windows, QFileDialog elsewhere). The filter lists kinds of file as "Text
// (*.txt)|*.txt|...||"; the kind the user picked is m_nFilterIndex, from 1.
#pragma once

#include "platform/CString.h"
#include "platform/WinUser.h"

class CWnd;

#ifdef _WIN32
#include <commdlg.h>
#else
// Flags, as the system's dialog takes them.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
#endif

class CFileDialog {
public:
    // openFileDialog: TRUE asks for an existing file to open, FALSE for a name to save to.
    CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                CWnd* parent = nullptr);

    // IDOK once a file was chosen, IDCANCEL otherwise.
    INT_PTR DoModal();
    CString GetPathName() const { return m_path; }
    CString GetFileName() const;

    DWORD m_nFilterIndex = 1;
    CString m_title; // the dialog's title; empty: the system's
    // The folder it starts in (OPENFILENAME's lpstrInitialDir); empty: the system's choice.
    CString m_initialFolder;

private:
    bool m_open;
    CString m_defaultExt;
    CString m_fileName;
    DWORD m_flags;
    CString m_filter;
    CWnd* m_parent;
    CString m_path;
};
