// The open and save dialogs on Windows: the system's own, GetOpenFileNameW and
// GetSaveFileNameW.
#include "platform/detail/Backend.h"

#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace detail {

// When the user cancels or the dialog fails, path and kind keep the values they came with; the
// result does not tell the two cases apart.
bool RunFileDialog(const FileDialogRequest& request, CString& path, int& kind) {
    // The filter as the system takes it: pairs of NUL-ended strings, then one more NUL.
    std::wstring filter;
    // A kind named Text with the pattern *.txt adds Text, NUL, *.txt, NUL; the order of the kinds
    // sets their numbers.
    for (const auto& [name, patterns] : request.kinds) {
        filter.append(reinterpret_cast<const wchar_t*>(name.GetString()),
                      static_cast<size_t>(name.GetLength()));
        filter.push_back(L'\0');
        filter.append(reinterpret_cast<const wchar_t*>(patterns.GetString()),
                      static_cast<size_t>(patterns.GetLength()));
        filter.push_back(L'\0');
    }
    filter.push_back(L'\0');
    // Room for a long path.
    std::vector<wchar_t> file(32768, L'\0');
    const auto given = static_cast<size_t>(request.fileName.GetLength());
    // The strict comparison keeps a closing NUL in the zeroed buffer. A name of 32768 characters
    // or more is left out, not cut short.
    if (given < file.size()) {
        std::copy_n(reinterpret_cast<const wchar_t*>(request.fileName.GetString()), given,
                    file.begin());
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = request.owner;
    ofn.lpstrFilter = request.kinds.empty() ? nullptr : filter.c_str();
    // The system counts filters from 1, both here and in the index read back after the call.
    ofn.nFilterIndex = static_cast<DWORD>(request.kind);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = request.title.IsEmpty()
                         ? nullptr
                         : reinterpret_cast<const wchar_t*>(request.title.GetString());
    ofn.lpstrDefExt = request.defaultExt.IsEmpty()
                          ? nullptr
                          : reinterpret_cast<const wchar_t*>(request.defaultExt.GetString());
    ofn.lpstrInitialDir = request.folder.IsEmpty()
                              ? nullptr
                              : reinterpret_cast<const wchar_t*>(request.folder.GetString());
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                (request.open ? OFN_FILEMUSTEXIST : 0) |
                (request.confirmOverwrite ? OFN_OVERWRITEPROMPT : 0);
    // The call returns once the dialog is closed, so the pointers into the request, filter and
    // file need to live no longer than this function.
    if (!(request.open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn))) {
        return false;
    }
    path = CString(reinterpret_cast<const TCHAR*>(file.data()));
    kind = static_cast<int>(ofn.nFilterIndex);
    return true;
}

} // namespace detail
